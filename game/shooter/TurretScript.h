#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/tween/Tween.h"

namespace engine {
class ParticleEffect;
class Template;
}  // namespace engine

namespace Vellicor {

// A police car's roof turret: turns towards the tank, spins its gun and fires at an interval.
class TurretScript : public engine::Behaviour {
    ENGINE_COMPONENT(TurretScript, "Vellicor::TurretScript")
  public:
    static constexpr float kTurnSeconds = 0.8f;
    // Applied per frame, not per second: at 60 frames a second the gun turns 420 degrees each
    // second.
    static constexpr float kSpinDegreesPerFrame = 7;
    static constexpr float kBulletImpulse = 100;
    // Largest tilt either way, drawn separately for the x and y axes.
    static constexpr float kSpread = 5;
    static constexpr double kBulletLifetime = 2;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void startFiring();
    void stopFiring();
    bool IsReadyToFire() const { return _isReadyToFire; }
    bool IsTurning() const;

  private:
    void Aim();
    void Fire();
    engine::Routine DestroyBulletLater(engine::Ref<engine::SceneObject> bullet);

    engine::Ref<engine::ParticleEffect> _fireParticles;
    engine::Ref<engine::ParticleEffect> _bulletCasingParticles;
    engine::Asset<engine::Template> _bullet;
    float _fireInterval = 0;
    engine::Ref<engine::SceneNode> _turretBase;
    double _fireTimeout = 0;
    engine::Ref<engine::SceneNode> _tankTransform;
    bool _isReadyToFire = false;
    engine::Quat _lookRotation{1, 0, 0, 0};
    engine::TweenId _turn{};  // the turn towards the tank, while it runs
};

}  // namespace Vellicor
