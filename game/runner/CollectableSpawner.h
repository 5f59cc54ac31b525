#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

// Places the game manager's pickup template at each of its spawn points.
class CollectableSpawner : public engine::Behaviour {
    ENGINE_COMPONENT(CollectableSpawner, "Vellicor::CollectableSpawner")
  public:
    struct CollectableInfo {
        bool isPositive = true;
        bool canRotate = true;
        int32_t itemIndex = -1;
        engine::Ref<engine::SceneNode> spawnPoint;
        void Fields(engine::FieldVisitor& v);
    };

    void Fields(engine::FieldVisitor& v) override { v("_collectables", _collectables); }
    void Start() override;

  private:
    std::vector<CollectableInfo> _collectables;
};

}  // namespace Vellicor
