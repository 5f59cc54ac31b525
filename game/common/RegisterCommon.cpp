#include "engine/data/ComponentRegistry.h"
#include "game/GameRegistry.h"
#include "game/common/CameraFollow.h"
#include "game/common/FaceTowardsCamera.h"

namespace Vellicor {

void RegisterCommonComponents() {
    engine::ComponentRegistry::Register<CameraFollow>();
    engine::ComponentRegistry::Register<FaceTowardsCamera>();
}

}  // namespace Vellicor
