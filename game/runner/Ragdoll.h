#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace engine {
class Template;
}

namespace Vellicor {

// The physics copy of a character that lies in its place on death or defeat.
class Ragdoll : public engine::Behaviour {
    ENGINE_COMPONENT(Ragdoll, "Vellicor::Ragdoll")
  public:
    void Fields(engine::FieldVisitor& v) override { v("_bones", _bones); }

    // Builds the template at the target's world pose and puts its bones where the character's are,
    // pushing each body along the direction. Null when the template has no Ragdoll on its root.
    static Ragdoll* SpawnRagdoll(const engine::Template& ragdollTemplate, engine::SceneNode& target,
                                 const std::vector<engine::Ref<engine::SceneNode>>& targetBones,
                                 const engine::Vec3& forceDirection, float forceValue);
    void AlignBones(const std::vector<engine::Ref<engine::SceneNode>>& targetBones,
                    const engine::Vec3& direction, float power);

    const std::vector<engine::Ref<engine::SceneNode>>& Bones() const { return _bones; }

  private:
    std::vector<engine::Ref<engine::SceneNode>> _bones;
};

}  // namespace Vellicor
