#include "game/core/LevelManager.h"

#include "engine/spline/Spline.h"

namespace Vellicor {

void LevelManager::Fields(engine::FieldVisitor& v) {
    v("spline", spline);
    // "finishSection" becomes a data field together with the runner's FinishSection component;
    // until then no level can name one and the reference stays empty.
}

}  // namespace Vellicor
