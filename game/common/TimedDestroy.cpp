/*
 * Start schedules the destruction once, so later changes to _lifetime do nothing; negatives count
 * as 0.
 */
#include "game/common/TimedDestroy.h"

#include <algorithm>

#include "engine/core/World.h"

namespace Vellicor {

void TimedDestroy::Fields(engine::FieldVisitor& v) {
    v("_lifetime", _lifetime);
}

void TimedDestroy::Start() {
    GetWorld().Destroy(Object(), std::max(0.0f, _lifetime));
}

}  // namespace Vellicor
