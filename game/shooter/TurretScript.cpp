/*
 * Drives a turret that turns its base with a tween, then spins and shoots on a timer until
 * stopped. startFiring begins the turn, whose completion sets _isReadyToFire; from then on Update
 * spins the node and calls Fire whenever the clock passes _fireTimeout. Aim leaves its result in
 * _lookRotation, which both the turn and each shot read, so it has to run before either uses it.
 * stopFiring undoes both stages, the turn and the shooting.
 */
#include "game/shooter/TurretScript.h"

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Effects.h"
#include "engine/services/Random.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/GameSounds.h"
#include "game/shooter/TankDamage.h"

namespace Vellicor {

namespace {
// At or below this distance the offset is not normalised, which avoids dividing by a length near
// zero.
constexpr float kTooClose = 1e-05f;
}

void TurretScript::Fields(engine::FieldVisitor& v) {
    v("_fireParticles", _fireParticles);
    v("_bulletCasingParticles", _bulletCasingParticles);
    v("_bullet", _bullet);
    v("_fireInterval", _fireInterval);
    v("_turretBase", _turretBase);
}

// The first shot waits at least one interval from here, not from the end of the turn. With a start
// at 10 s and an interval of 2, nothing fires until the clock is past 12.
void TurretScript::Start() {
    _fireTimeout = GetWorld().GetClock().time + _fireInterval;
    if (const TankDamage* tank = GetWorld().FindComponent<TankDamage>()) _tankTransform = &tank->Node();
}

// Leaves _lookRotation as it was when the base or the tank is gone. The offset runs from the tank
// to the base.
void TurretScript::Aim() {
    const engine::SceneNode* base = _turretBase.Get();
    const engine::SceneNode* tank = _tankTransform.Get();
    if (!base || !tank) return;
    const engine::Vec3 offset = base->Position() - tank->Position();
    const float length = glm::length(offset);
    const engine::Vec3 d = length <= kTooClose ? engine::Vec3(0) : offset / length;
    _lookRotation = engine::LookRotation(d);
}

void TurretScript::startFiring() {
    Aim();
    engine::SceneNode* base = _turretBase.Get();
    if (!base) return;
    engine::Ref<TurretScript> self = this;
    // An earlier turn is dropped first, so two tweens never rotate the base at once.
    engine::TweenManager::Of(GetWorld()).Kill(_turn);
    _turn = engine::TweenRotate(*base, engine::QuatToEuler(_lookRotation), kTurnSeconds)
                .SetEase(engine::Ease::Linear)
                .OnComplete([self] {
                    // The turret may be destroyed while the turn runs, so the callback goes
                    // through a reference and checks it.
                    if (TurretScript* turret = self.Get()) {
                        turret->_isReadyToFire = true;
                        turret->_turn = {};
                        if (engine::ParticleEffect* casings = turret->_bulletCasingParticles.Get())
                            casings->Play();
                    }
                })
                .Id();
}

// A stop also cancels a turn still in progress: a turret stopped by its car's destruction (or
// the end of its road) must not become ready and fire from the wreck once the turn is over.
void TurretScript::stopFiring() {
    engine::TweenManager::Of(GetWorld()).Kill(_turn);
    _turn = {};
    _isReadyToFire = false;
    if (engine::ParticleEffect* casings = _bulletCasingParticles.Get()) casings->Stop();
}

bool TurretScript::IsTurning() const {
    return engine::TweenManager::Of(GetWorld()).IsActive(_turn);
}

void TurretScript::Update() {
    if (!_isReadyToFire) return;
    Node().Rotate(engine::Vec3(0, 1, 0), kSpinDegreesPerFrame, engine::Space::Self);
    if (GetWorld().GetClock().time > _fireTimeout) Fire();
}

void TurretScript::Fire() {
    engine::World& world = GetWorld();
    Aim();
    // The turn aimed at where the tank was when it began; each shot snaps the base to the tank's
    // present position.
    if (engine::SceneNode* base = _turretBase.Get()) base->SetRotation(_lookRotation);
    engine::ParticleEffect* flash = _fireParticles.Get();
    if (flash) flash->Play();
    // Set before the early returns below, so a turret without a bullet or flash also waits a full
    // interval before its next attempt.
    _fireTimeout = world.GetClock().time + _fireInterval;
    if (!_bullet || !flash) return;
    const engine::SceneNode& muzzle = flash->Node();
    GameSounds::PlayAt(Cue::TurretShot, muzzle.Position());
    engine::SceneObject* bullet = world.Instantiate(*_bullet, muzzle.Position(), muzzle.Rotation());
    if (!bullet) return;
    engine::SceneNode& node = bullet->Node();
    // Order matters: LookAt sets the heading, the spread then tilts it by up to 5 either way on X
    // and Y, and the impulse follows the resulting forward axis.
    if (const engine::SceneNode* tank = _tankTransform.Get()) node.LookAt(tank->Position());
    const float spreadX = engine::Random::Range(-kSpread, kSpread);
    const float spreadY = engine::Random::Range(-kSpread, kSpread);
    node.Rotate(engine::Vec3(spreadX, spreadY, 0), engine::Space::Self);
    if (engine::RigidBody* body = bullet->GetComponent<engine::RigidBody>())
        body->AddForce(node.Forward() * kBulletImpulse, engine::ForceMode::Impulse);
    StartRoutine(DestroyBulletLater(bullet));
}

engine::Routine TurretScript::DestroyBulletLater(engine::Ref<engine::SceneObject> bullet) {
    co_await engine::WaitSeconds(kBulletLifetime);
    // Something else may have destroyed the bullet during the wait.
    if (engine::SceneObject* b = bullet.Get()) GetWorld().Destroy(*b);
}

}  // namespace Vellicor
