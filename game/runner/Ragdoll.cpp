/*
 * Spawns a ragdoll where a character stands, copies the character's pose onto it bone by bone and
 * pushes the bones that have a rigid body.
 */
#include "game/runner/Ragdoll.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"

namespace Vellicor {

// Returns null both when instantiation fails and when the template's root lacks the component, so
// callers must test the result.
Ragdoll* Ragdoll::SpawnRagdoll(const engine::Template& ragdollTemplate, engine::SceneNode& target,
                               const std::vector<engine::Ref<engine::SceneNode>>& targetBones,
                               const engine::Vec3& forceDirection, float forceValue) {
    engine::World& world = target.Object().GetWorld();
    engine::SceneObject* copy = world.Instantiate(ragdollTemplate, target.Position(), target.Rotation());
    if (!copy) return nullptr;
    Ragdoll* ragdoll = copy->GetComponent<Ragdoll>();
    if (!ragdoll) {
        engine::Log::Error("ragdoll template \"" + copy->Name() + "\" has no Vellicor::Ragdoll on its root");
        return nullptr;
    }
    ragdoll->AlignBones(targetBones, forceDirection, forceValue);
    return ragdoll;
}

void Ragdoll::AlignBones(const std::vector<engine::Ref<engine::SceneNode>>& targetBones,
                         const engine::Vec3& direction, float power) {
    // A longer target list draws no warning; its extra entries are ignored.
    if (targetBones.size() < _bones.size())
        engine::Log::Warning(MessagePrefix() + std::to_string(_bones.size()) +
                             " bones but the character hands over " + std::to_string(targetBones.size()) +
                             "; the rest keep their pose");
    const float len = glm::length(direction);
    // A direction of almost no length becomes a zero vector, which avoids dividing by zero and
    // gives no push. With direction (0, 3, 4) and power 10, the length is 5, n is (0, 0.6, 0.8)
    // and the impulse is (0, 6, 8).
    const engine::Vec3 n = len > 0.00001f ? direction / len : engine::Vec3(0);
    for (size_t i = 0; i < _bones.size(); ++i) {
        engine::SceneNode* bone = _bones[i].Get();
        if (!bone) continue;
        if (i < targetBones.size())
            if (engine::SceneNode* source = targetBones[i].Get()) {
                bone->SetPosition(source->Position());
                bone->SetRotation(source->Rotation());
            }
        // Also reached by bones without a source, which are pushed from the pose they already
        // have. Each body gets the full impulse, not a share of it.
        if (power != 0)
            if (engine::RigidBody* body = bone->Object().GetComponent<engine::RigidBody>())
                body->AddForce(n * power, engine::ForceMode::Impulse);
    }
}

}  // namespace Vellicor
