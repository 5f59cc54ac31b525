#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class RigidBody;
class Template;
}  // namespace engine

namespace Vellicor {

// The tank's shell: one push towards its target, and on its first contact an explosion, damage
// to what it hit and its own end. It also looks ahead along its flight every physics step, so a
// fast shell cannot pass through a thin target between two steps.
class TankBulletFire : public engine::Behaviour {
    ENGINE_COMPONENT(TankBulletFire, "Vellicor::TankBulletFire")
  public:
    static constexpr int kShellDamage = 100;
    static constexpr double kLifetime = 2;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void SetTarget(const engine::Vec3& target);
    engine::Vec3 Target() const { return _target; }
    engine::Vec3 Direction() const { return _direction; }
    bool HasHit() const { return _hit; }

  private:
    engine::Routine SelfDestruct();
    void Hit(engine::Collider& other);
    void Explode(const engine::Asset<engine::Template>& effect, const engine::Vec3& where);

    engine::Vec3 _target{0};
    engine::Ref<engine::RigidBody> _rb;
    float _bulletSpeed = 0;
    engine::Asset<engine::Template> _explosionEffect;
    engine::Asset<engine::Template> _HelicopterExplosionEffect;
    engine::Vec3 _direction{0};
    bool _hit = false;
};

}  // namespace Vellicor
