/*
 * Registers the game-flow types with the engine in one function, which has to run before scene
 * data naming them is loaded. The class headers are included because each type is a template
 * argument here.
 */
#include "game/core/RegisterCore.h"

#include "engine/data/ComponentRegistry.h"
#include "game/core/DynamicGraphicsQuality.h"
#include "game/core/FPSCounter.h"
#include "game/core/GameManager.h"
#include "game/core/LevelData.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/core/LevelManager.h"
#include "game/core/LevelProgressBar.h"
#include "game/core/SceneLoader.h"
#include "game/core/StartScreen.h"
#include "game/core/TransitionManager.h"

namespace Vellicor {

void RegisterCoreComponents() {
    engine::ComponentRegistry::Register<GameManager>();
    engine::ComponentRegistry::Register<LevelManager>();
    engine::ComponentRegistry::Register<LevelProgressBar>();
    engine::ComponentRegistry::Register<LevelEndScreenBase>();
    engine::ComponentRegistry::Register<TransitionManager>();
    engine::ComponentRegistry::Register<SceneLoader>();
    // LevelData derives from DataAsset rather than Behaviour, so it goes to the other registry.
    engine::DataAssetRegistry::Register<LevelData>();
    engine::ComponentRegistry::Register<DynamicGraphicsQuality>();
    engine::ComponentRegistry::Register<FPSCounter>();
    engine::ComponentRegistry::Register<StartScreen>();
}

}  // namespace Vellicor
