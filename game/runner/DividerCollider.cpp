/*
 * Passes the trigger's limits, ramp height and manager to the field visitor by name.
 */
#include "game/runner/DividerCollider.h"

#include "game/runner/DividerManager.h"

namespace Vellicor {

void DividerCollider::Fields(engine::FieldVisitor& v) {
    v("manager", manager);
    v("leftLimit", leftLimit);
    v("rightLimit", rightLimit);
    v("height", height);
}

}  // namespace Vellicor
