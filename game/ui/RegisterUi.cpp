#include "engine/data/ComponentRegistry.h"
#include "game/GameRegistry.h"
#include "game/ui/GenericEndScreen.h"
#include "game/ui/ScrollingUVs.h"
#include "game/ui/SoundToggle.h"

namespace Vellicor {

void RegisterUiComponents() {
    engine::ComponentRegistry::Register<GenericEndScreen>();
    engine::ComponentRegistry::Register<ScrollingUVs>();
    engine::ComponentRegistry::Register<SoundToggle>();
}

}  // namespace Vellicor
