/*
 * Deactivates a list of scene objects on demand, by direct call or through the registered name
 * "DisableColliders".
 */
#include "game/runner/DividerManager.h"

#include "engine/core/SceneObject.h"

namespace Vellicor {

DividerManager::DividerManager() {
    RegisterInvokable("DisableColliders", [this] { DisableColliders(); });
}

void DividerManager::DisableColliders() {
    for (const auto& o : _startColliders)
        if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
}

}  // namespace Vellicor
