/*
 * Declares a score block that is filled in by FinishSection, claimed once by the boss and dusty on
 * impact. EnemyController sets isUsed and then calls ActivateMultiplier, which does not test the
 * flag itself.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Material;
class Renderer;
class TextLabel;
}  // namespace engine

namespace Vellicor {

class FinishSection;

// One score block behind the boss: "xN", lit once the boss touches it.
class Multiplier : public engine::Behaviour {
    ENGINE_COMPONENT(Multiplier, "Vellicor::Multiplier")
  public:
    // Shortest time between two dust puffs of one block.
    static constexpr double kDustSeconds = 0.1;

    Multiplier();
    void Fields(engine::FieldVisitor& v) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    void InitMultiplier(FinishSection* finish, int index, std::shared_ptr<engine::Material> material);
    void ActivateMultiplier();
    void ResetHasSpawnedDustFlag() { _hasSpawnedDust = false; }

    bool isUsed = false;
    // The block's number, counted from 1; the boss keeps the highest it touches.
    int32_t value = 0;
    engine::Ref<engine::SceneNode> model;
    engine::Ref<engine::TextLabel> multiplierText;
    engine::Ref<engine::Renderer> multiplierRenderer;

    bool HasSpawnedDust() const { return _hasSpawnedDust; }
    const std::shared_ptr<engine::Material>& ActiveMaterial() const { return _activeMaterial; }

  private:
    std::shared_ptr<engine::Material> _activeMaterial;
    bool _hasSpawnedDust = false;
    // Source of the dust template; while it is empty, collisions raise no dust.
    engine::Ref<FinishSection> _finish;
};

}  // namespace Vellicor
