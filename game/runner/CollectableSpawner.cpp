/*
 * Creates a pickup for each entry that has a spawn point, from the game manager's shared template,
 * then copies the entry's settings onto it. The game manager must already be set when Start runs,
 * or no pickups appear.
 */
#include "game/runner/CollectableSpawner.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "game/core/GameManager.h"
#include "game/runner/Collectable.h"

namespace Vellicor {

void CollectableSpawner::CollectableInfo::Fields(engine::FieldVisitor& v) {
    v("isPositive", isPositive);
    v("canRotate", canRotate);
    v("itemIndex", itemIndex);
    v("spawnPoint", spawnPoint);
}

void CollectableSpawner::Start() {
    GameManager* gm = GameManager::Instance.Get();
    const engine::Template* pickup = gm ? gm->collectableTemplate.get() : nullptr;
    if (!pickup) {
        if (!_collectables.empty())
            engine::Log::Error(MessagePrefix() +
                               "the game manager has no collectableTemplate; no pickups placed");
        return;
    }
    for (const CollectableInfo& info : _collectables) {
        engine::SceneNode* point = info.spawnPoint.Get();
        // An entry without a spawn point is skipped and the rest still go down.
        if (!point) continue;
        engine::SceneObject* item = GetWorld().Instantiate(*pickup, point);
        if (!item) continue;
        item->Node().SetLocalPosition(engine::Vec3(0));
        item->Node().SetLocalEulerAngles(engine::Vec3(0));
        if (Collectable* c = item->GetComponent<Collectable>()) {
            // Collectable::Start reads these three to pick the model, spin and sign, so they must
            // be in place before it runs.
            c->isPositive = info.isPositive;
            c->canRotate = info.canRotate;
            c->itemIndex = info.itemIndex;
        } else {
            engine::Log::Error(MessagePrefix() +
                               "the collectable template has no Vellicor::Collectable on its root");
        }
    }
}

}  // namespace Vellicor
