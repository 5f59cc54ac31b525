#pragma once
// What the world builds objects from. A Template (engine/data/Template.h) is the one content
// writes; the world and the object pool only need to know that it builds a tree of objects.

#include "engine/core/Types.h"

namespace engine {

class SceneNode;
class SceneObject;
class World;

// A world pose for a new root.
struct Pose {
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
};

class Blueprint {
  public:
    virtual ~Blueprint() = default;
    // Builds the objects under `parent` (may be null), the root at `pose` when one is given,
    // else at its own local pose. The new root comes alive before this returns when it is
    // active. Null (after a logged message, if broken) when there is nothing to build.
    virtual SceneObject* Build(World& world, SceneNode* parent, const Pose* pose) const = 0;
};

}  // namespace engine
