/*
 * Registers the interface components with the engine's component registry, one call per type.
 */
#include "game/ui/RegisterUi.h"

#include "engine/data/ComponentRegistry.h"
#include "game/ui/ButtonAnimator.h"
#include "game/ui/EndScreenLook.h"
#include "game/ui/GenericEndScreen.h"
#include "game/ui/OpenHyperlink.h"
#include "game/ui/ScrollingUVs.h"
#include "game/ui/SoundToggle.h"
#include "game/ui/SpriteAnimator.h"
#include "game/ui/UIControls.h"

namespace Vellicor {

// A new interface component needs its own line here before scene data can name it.
void RegisterUiComponents() {
    engine::ComponentRegistry::Register<GenericEndScreen>();
    engine::ComponentRegistry::Register<EndScreenLook>();
    engine::ComponentRegistry::Register<ScrollingUVs>();
    engine::ComponentRegistry::Register<SoundToggle>();
    engine::ComponentRegistry::Register<ButtonAnimator>();
    engine::ComponentRegistry::Register<SpriteAnimator>();
    // The leading colons name the global namespace, where this class is declared, unlike the
    // others here.
    engine::ComponentRegistry::Register<::UIControls>();
    engine::ComponentRegistry::Register<OpenHyperlink>();
}

}  // namespace Vellicor
