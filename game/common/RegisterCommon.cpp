/*
 * Enters four scene behaviours in the engine's component registry, one call per class; a behaviour
 * added to this folder needs its own call and include here.
 */
#include "game/common/RegisterCommon.h"

#include "engine/data/ComponentRegistry.h"
#include "game/common/CameraFollow.h"
#include "game/common/FaceTowardsCamera.h"
#include "game/common/InfinityPattern.h"
#include "game/common/TimedDestroy.h"

namespace Vellicor {

void RegisterCommonComponents() {
    engine::ComponentRegistry::Register<CameraFollow>();
    engine::ComponentRegistry::Register<FaceTowardsCamera>();
    engine::ComponentRegistry::Register<InfinityPattern>();
    engine::ComponentRegistry::Register<TimedDestroy>();
}

}  // namespace Vellicor
