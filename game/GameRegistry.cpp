#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreComponents();
    RegisterEconomyComponents();
    RegisterUiComponents();
    RegisterCommonComponents();
}

}  // namespace Vellicor
