/*
 * Visits the level anchor's two references under their scene data names.
 */
#include "game/core/LevelManager.h"

#include "engine/spline/Spline.h"

namespace Vellicor {

void LevelManager::Fields(engine::FieldVisitor& v) {
    v("spline", spline);
    v("finishSection", finishSection);
}

}  // namespace Vellicor
