/*
 * Enters the interface widgets, the frame-rate label, the quality control and the reward effect in
 * the engine's component registry, one Register call for each type.
 */
#include "game/RegisterWidgets.h"

#include "engine/data/ComponentRegistry.h"
#include "game/core/DynamicGraphicsQuality.h"
#include "game/core/FPSCounter.h"
#include "game/economy/UIMagnetEffect.h"
#include "game/ui/ButtonAnimator.h"
#include "game/ui/OpenHyperlink.h"
#include "game/ui/SpriteAnimator.h"
#include "game/ui/StartScreen.h"
#include "game/ui/UIControls.h"

namespace Vellicor {

void RegisterWidgetComponents() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<DynamicGraphicsQuality>();
    ComponentRegistry::Register<FPSCounter>();
    ComponentRegistry::Register<UIMagnetEffect>();
    ComponentRegistry::Register<ButtonAnimator>();
    ComponentRegistry::Register<SpriteAnimator>();
    // The leading :: starts the lookup at global scope, where this type lives, so no UIControls
    // inside Vellicor could be picked instead.
    ComponentRegistry::Register<::UIControls>();
    ComponentRegistry::Register<OpenHyperlink>();
    ComponentRegistry::Register<StartScreen>();
}

}  // namespace Vellicor
