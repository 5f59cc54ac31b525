/*
 * Runs the registration list of each area in a fixed order, once per process; later calls return
 * without doing anything.
 */
#include "game/GameRegistry.h"

#include "game/RegisterWidgets.h"

namespace Vellicor {

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreComponents();
    RegisterEconomyComponents();
    RegisterUiComponents();
    RegisterCommonComponents();
    RegisterRunnerComponents();
    RegisterShooterComponents();
    RegisterWidgetComponents();
}

}  // namespace Vellicor
