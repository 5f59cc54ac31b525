#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Animator;
class RigidBody;
}  // namespace engine

namespace Vellicor {

// The boss at the finish: stands animated until kicked, then flies as a ragdoll over the score
// blocks and reports the win, with the highest block touched as the multiplier, once at rest.
class EnemyController : public engine::Behaviour {
    ENGINE_COMPONENT(EnemyController, "Vellicor::EnemyController")
  public:
    static constexpr float kRestSpeed = 0.5f;
    static constexpr double kRestCheckSeconds = 0.1;
    // The boss tracks its flight at most this long (game time) before it counts as at rest, so
    // a body wedged in perpetual motion cannot hold the level open.
    static constexpr double kMaxFlightSeconds = 20;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void AttackPlayer();
    void HitOnMultiplier(float power);

    engine::Ref<engine::SceneObject> slamVFX;
    engine::Ref<engine::SceneNode> multiplierColldier;
    // The face it pulls once kicked: these parts go, those show.
    std::vector<engine::Ref<engine::SceneObject>> hitFaceHide;
    std::vector<engine::Ref<engine::SceneObject>> hitFaceShow;
    int32_t multiplierValue = 0;

    bool IsRagdoll() const { return _ragdoll; }
    const std::vector<engine::Ref<engine::RigidBody>>& Bodies() const { return _rbs; }

  private:
    void ToggleRagdoll(bool state);
    engine::Routine TrackRagdollMovement();

    engine::Ref<engine::Animator> _animator;
    std::vector<engine::Ref<engine::RigidBody>> _rbs;
    bool _ragdoll = false;
    bool _hit = false;
};

}  // namespace Vellicor
