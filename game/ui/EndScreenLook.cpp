/*
 * Exposes the end screens' look settings to field visitors under their own member names.
 */
#include "game/ui/EndScreenLook.h"

namespace Vellicor {

void EndScreenLook::Fields(engine::FieldVisitor& v) {
    v("winTitle", winTitle);
    v("loseTitle", loseTitle);
    v("winColor", winColor);
    v("loseColor", loseColor);
    v("showMultiplier", showMultiplier);
}

}  // namespace Vellicor
