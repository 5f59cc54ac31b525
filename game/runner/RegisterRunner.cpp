/*
 * Enters the runner's component classes in the engine's component registry, one call per class.
 * Nothing is registered just by linking this in: RegisterRunnerComponents has to be called, and
 * before anything looks one of these classes up in the registry.
 */
#include "game/runner/RegisterRunner.h"

#include "engine/data/ComponentRegistry.h"
#include "game/runner/CharacterIK.h"
#include "game/runner/Collectable.h"
#include "game/runner/CollectableBase.h"
#include "game/runner/CollectableSpawner.h"
#include "game/runner/DividerCollider.h"
#include "game/runner/DividerManager.h"
#include "game/runner/EnemyController.h"
#include "game/runner/FinishSection.h"
#include "game/runner/Gate.h"
#include "game/runner/GateManager.h"
#include "game/runner/Multiplier.h"
#include "game/runner/PlayerController.h"
#include "game/runner/PowerText.h"
#include "game/runner/Ragdoll.h"
#include "game/runner/SwerveHint.h"
#include "game/runner/TrackLabel.h"
#include "game/runner/TransformationHandler.h"

namespace Vellicor {

// Each class is a template argument, so its header must be included above, and a class that is
// renamed or removed stops the build here instead of failing at run time. A new runner component
// needs both its include and its own line.
void RegisterRunnerComponents() {
    engine::ComponentRegistry::Register<PlayerController>();
    engine::ComponentRegistry::Register<Ragdoll>();
    engine::ComponentRegistry::Register<CharacterIK>();
    engine::ComponentRegistry::Register<PowerText>();
    engine::ComponentRegistry::Register<TransformationHandler>();
    engine::ComponentRegistry::Register<CollectableBase>();
    engine::ComponentRegistry::Register<Collectable>();
    engine::ComponentRegistry::Register<CollectableSpawner>();
    engine::ComponentRegistry::Register<Gate>();
    engine::ComponentRegistry::Register<GateManager>();
    engine::ComponentRegistry::Register<DividerCollider>();
    engine::ComponentRegistry::Register<DividerManager>();
    engine::ComponentRegistry::Register<FinishSection>();
    engine::ComponentRegistry::Register<Multiplier>();
    engine::ComponentRegistry::Register<EnemyController>();
    engine::ComponentRegistry::Register<TrackLabel>();
    engine::ComponentRegistry::Register<SwerveHint>();
}

}  // namespace Vellicor
