/*
 * Moves a car along its road at its own speed until it has enough distance from the tank, then
 * brings it to the tank's speed and starts its turret. Start caches the tank's node and speed, and
 * Update watches the distance. StartChase tweens only _followSpeed, which Update copies to the
 * spline follower every frame, so the field is the one source of the car's speed. The chase begins
 * at most once, and the end of the road silences the turret for good.
 */
#include "game/shooter/EnemyCopFollow.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/Renderers.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Shortcuts.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/TurretScript.h"

namespace Vellicor {

namespace {
constexpr float kMatchSeconds = 1;
constexpr float kBlinkStep = 0.3f;
}  // namespace

void EnemyCopFollow::Fields(engine::FieldVisitor& v) {
    v("_turretScript", _turretScript);
    v("_dangerSprite", _dangerSprite);
    v("_followSpeed", _followSpeed);
}

void EnemyCopFollow::Start() {
    engine::World& world = GetWorld();
    _follower = Object().GetComponent<engine::SplineFollower>();
    if (const TankDamage* tank = world.FindComponent<TankDamage>()) _tankTransform = &tank->Node();
    if (const BezierMover* mover = world.FindComponent<BezierMover>())
        _tankFollowSpeed = mover->getFollowSpeed();
    _health = Object().GetComponent<EnemyHealth>();
}

void EnemyCopFollow::Update() {
    // A wreck does not fight: a chase that had not started by the destruction never starts.
    const EnemyHealth* health = _health.Get();
    const bool wrecked = health && health->isDestroyed;
    const engine::SceneNode* tank = _tankTransform.Get();
    if (!_doOnce && !wrecked && tank) {
        const engine::Vec3 car = Node().Position();
        const engine::Vec3 t = tank->Position();
        // Ahead is signed but sideways is not: a car at z 130 with the tank at z 104 is 26 clear
        // and starts, while one 40 behind gives -40 and waits unless it is more than 25 to either
        // side.
        if (car.z - t.z > kClearance || std::abs(car.x - t.x) > kClearance) StartChase();
    }
    engine::SplineFollower* follower = _follower.Get();
    if (!follower) return;
    if (follower->GetSpline() && follower->Fraction() == 1.0f) {
        // Dropping the spline also makes the test above fail from the next frame on, so the end is
        // handled once and the flag carries it further.
        follower->SetSpline(nullptr);
        _reachedRoadEnd = true;
    }
    // Every frame from then on, not once: a turret whose turn ends after the car stopped would
    // otherwise start firing.
    if (_reachedRoadEnd)
        if (TurretScript* turret = _turretScript.Get()) turret->stopFiring();
    follower->followSpeed = _followSpeed;
}

void EnemyCopFollow::StartChase() {
    // The target is the speed read once in Start. It stays 0 if the level has no BezierMover, and
    // the car then slows to a stop.
    engine::TweenFloat(
        GetWorld(), this, GetHandle(), [this] { return _followSpeed; }, [this](float s) { _followSpeed = s; },
        _tankFollowSpeed, kMatchSeconds);
    if (TurretScript* turret = _turretScript.Get()) turret->startFiring();
    if (engine::SpriteRenderer* sign = _dangerSprite.Get()) {
        // Four steps of 0.3 seconds: the sign blinks for 1.2 seconds and ends fully faded out.
        engine::TweenManager::Of(GetWorld())
            .Sequence()
            .Append(engine::TweenFade(*sign, 1, kBlinkStep))
            .Append(engine::TweenFade(*sign, 0.3f, kBlinkStep))
            .Append(engine::TweenFade(*sign, 1, kBlinkStep))
            .Append(engine::TweenFade(*sign, 0, kBlinkStep));
    }
    _doOnce = true;
}

}  // namespace Vellicor
