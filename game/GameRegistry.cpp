/*
 * Runs the component registration of the game's modules one after another, core first, the first
 * time it is called.
 */
#include "game/GameRegistry.h"

#include "game/common/RegisterCommon.h"
#include "game/core/RegisterCore.h"
#include "game/economy/RegisterEconomy.h"
#include "game/runner/RegisterRunner.h"
#include "game/shooter/RegisterShooter.h"
#include "game/ui/RegisterUi.h"

namespace Vellicor {

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    // Set before the calls below, so a repeated or nested call returns at once.
    done = true;
    RegisterCoreComponents();
    RegisterEconomyComponents();
    RegisterUiComponents();
    RegisterCommonComponents();
    RegisterRunnerComponents();
    RegisterShooterComponents();
}

}  // namespace Vellicor
