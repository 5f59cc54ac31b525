#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/physics/Physics.h"

namespace engine {
class BoxCollider;
class RigidBody;
class Slider;
class SplineFollower;
class Template;
}  // namespace engine

namespace Vellicor {

class TurretScript;

// Health of a destructible vehicle. At 0 it pays coins, silences its weapons, swaps in its wreck
// and throws the pieces; a wreck is never destroyed (or paid for) again.
class EnemyHealth : public engine::Behaviour {
    ENGINE_COMPONENT(EnemyHealth, "Vellicor::EnemyHealth")
  public:
    static constexpr int kRamDamage = 999;
    static constexpr float kRamImpulse = 500;
    static constexpr float kPartsExplosionForce = 20;
    static constexpr float kPartsExplosionRadius = 5;
    // Degrees of the camera's swing when a vehicle is wrecked (a plain hit swings 5).
    static constexpr float kWreckShake = 8;
    // Metres below where the vehicle was destroyed: a piece this far down has fallen off the
    // road through the ground and is out of sight for good, so it is switched off.
    static constexpr float kPieceFallDepth = 30;

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnTriggerEnter(engine::Collider& other) override;

    void takeDamage(int _damageAmt, const engine::Vec3& _hitPoint);

    float CurrentHealth() const { return _currentHealth; }
    float MaxHealth() const { return _MaxHealth; }
    int64_t CoinsEarned() const { return _coinsEarned; }
    const std::vector<engine::Ref<engine::RigidBody>>& Pieces() const { return _allRigidbodies; }
    engine::RigidBody* EnemyRigidBody() const { return _enemyRigidBody.Get(); }

    // Set at the end of Destruction and not cleared by this class; EnemyCopFollow reads it to hold
    // back a chase.
    bool isDestroyed = false;

  private:
    void Destruction(const engine::Vec3& hitPoint);
    void Ram(engine::SceneObject& tank, bool logDirection);
    void SpawnExplosion();
    static void CollectBodies(engine::SceneObject& root, std::vector<engine::Ref<engine::RigidBody>>& out);

    float _MaxHealth = 100;
    float _currentHealth = 100;
    engine::Ref<engine::SceneObject> _damagedModel;
    engine::Ref<engine::SceneObject> _smokeEffect;
    engine::Asset<engine::Template> _explosionEffect;
    std::vector<engine::Ref<engine::RigidBody>> _allRigidbodies;
    engine::Ref<engine::RigidBody> _carBody;
    engine::Vec3 _deathExplosionForce{0, 0, 0};
    engine::Vec3 _deathExplosionTorque{0, 800, 0};
    engine::Ref<TurretScript> _turretScript;
    engine::Ref<engine::SplineFollower> _follower;
    engine::Ref<engine::SceneObject> _standardModel;
    engine::Ref<engine::Slider> _healthSlider;
    engine::Ref<engine::RigidBody> _enemyRigidBody;
    float _collisionDamage = 10;
    engine::Ref<engine::BoxCollider> _boxCollider;
    int64_t _coinsEarned = 10;
    float _destroyedHeight = 0;
    bool _piecesFalling = false;  // some piece of the wreck may still be falling
};

}  // namespace Vellicor
