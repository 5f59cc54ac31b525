#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class SplineFollower;
class SpriteRenderer;
}  // namespace engine

namespace Vellicor {

class EnemyHealth;
class TurretScript;

// A police car: drives faster than the tank until it is 25 units clear, then keeps the tank's
// speed and opens fire with its roof turret.
class EnemyCopFollow : public engine::Behaviour {
    ENGINE_COMPONENT(EnemyCopFollow, "Vellicor::EnemyCopFollow")
  public:
    static constexpr float kClearance = 25;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    float FollowSpeed() const { return _followSpeed; }
    bool ChaseStarted() const { return _doOnce; }

  private:
    void StartChase();

    engine::Ref<engine::SplineFollower> _follower;
    engine::Ref<engine::SceneNode> _tankTransform;
    engine::Ref<TurretScript> _turretScript;
    engine::Ref<engine::SpriteRenderer> _dangerSprite;
    float _followSpeed = 90;
    bool _doOnce = false;
    bool _reachedRoadEnd = false;  // the car ran off its road; its turret stays silent
    float _tankFollowSpeed = 0;
    engine::Ref<EnemyHealth> _health;
};

}  // namespace Vellicor
