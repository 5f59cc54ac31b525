/*
 * Runs a helicopter's attack as a repeating cycle that starts once it is low enough. Update starts
 * a delayed launch, Launch fires from one of two slots and schedules a lane change, and ChangeLane
 * slides the visible children sideways while the object itself stays on its spline. The first
 * attack also tweens _followSpeed to the tank's speed, and Update passes that field to the spline
 * follower every frame. stopShooting ends the cycle for good, since nothing in the class sets
 * _canShoot again.
 */
#include "game/shooter/HelicopterMovement.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/services/Random.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/GameSounds.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/RocketScript.h"
#include "game/shooter/TankDamage.h"

namespace Vellicor {

namespace {
constexpr float kMatchSeconds = 1;
constexpr float kBankSeconds = 0.3f;
constexpr float kSlideSeconds = 1;
constexpr int kLaneOptions = 3;
constexpr int kMaxLaneDraws = 64;
}  // namespace

HelicopterMovement::HelicopterMovement() = default;

void HelicopterMovement::Fields(engine::FieldVisitor& v) {
    v("_rocketPosition1", _rocketPosition1);
    v("_rocketPosition2", _rocketPosition2);
    v("_rocketTemplate", _rocketTemplate);
    v("_helicopterChildren", _helicopterChildren);
    v("_fireTimeout", _fireTimeout);
    v("_windEffect", _windEffect);
    v("_movementOptions", _movementOptions);
}

void HelicopterMovement::Start() {
    engine::World& world = GetWorld();
    if (const TankDamage* tank = world.FindComponent<TankDamage>()) _tankTransform = &tank->Node();
    // The first shot is due at once, so only the height holds it back.
    _timeToNextRocketShot = world.GetClock().time;
    _follower = Object().GetComponent<engine::SplineFollower>();
    if (const engine::SplineFollower* follower = _follower.Get()) _followSpeed = follower->followSpeed;
    if (const BezierMover* mover = world.FindComponent<BezierMover>())
        _tankFollowSpeed = mover->getFollowSpeed();
    if (_movementOptions.size() < kLaneOptions)
        engine::Log::Warning(MessagePrefix() +
                             "_movementOptions needs three lateral positions; it never changes lane");
    _rotorVoice = GameSounds::PlayOn(Cue::Rotor, Object(), 0.7f);
}

void HelicopterMovement::stopShooting() {
    _canShoot = false;
    GameSounds::Stop(_rotorVoice, 0.6f);
    // Cleared so that the id of a stopped voice is not used again.
    _rotorVoice = 0;
}

void HelicopterMovement::Update() {
    engine::World& world = GetWorld();
    const double now = world.GetClock().time;
    const float height = Node().Position().y;
    if (height <= kAttackHeight && now >= _timeToNextRocketShot && _canShoot) {
        StartRoutine(LaunchAfter(kLaunchDelay));
        if (engine::SceneObject* wind = _windEffect.Get()) wind->SetActive(true);
        // Counted from the trigger and not from the launch. With the default 2.5 seconds, a
        // trigger at 10 launches at about 11 and changes lane at about 13, and the next trigger at
        // 12.5 launches at about 13.5.
        _timeToNextRocketShot = now + _fireTimeout;
        if (!_doOnce) {
            engine::TweenFloat(
                world, this, GetHandle(), [this] { return _followSpeed; },
                [this](float s) { _followSpeed = s; }, _tankFollowSpeed, kMatchSeconds);
            _doOnce = true;
        }
    }
    if (height > kAttackHeight)
        if (engine::SceneObject* wind = _windEffect.Get()) wind->SetActive(false);
    if (engine::SplineFollower* follower = _follower.Get()) follower->followSpeed = _followSpeed;
}

engine::Routine HelicopterMovement::LaunchAfter(double delay) {
    co_await engine::WaitSeconds(delay);
    // Asked again because the helicopter may have been destroyed during the wait.
    if (_canShoot) Launch();
}

void HelicopterMovement::Launch() {
    const engine::SceneNode* slot = _fireRightRocket ? _rocketPosition2.Get() : _rocketPosition1.Get();
    engine::SceneNode* tank = _tankTransform.Get();
    // Returns before the slot is switched or a lane change is scheduled, so a launch that cannot
    // happen leaves the cycle's state as it was.
    if (!slot || !tank || !_rocketTemplate) return;
    engine::SceneObject* rocket =
        GetWorld().Instantiate(*_rocketTemplate, slot->Position(), engine::Quat(1, 0, 0, 0), tank);
    _rocketObject = rocket;
    GameSounds::PlayAt(Cue::RocketLaunch, slot->Position());
    if (rocket) GameSounds::PlayOn(Cue::RocketWhoosh, *rocket);
    _fireRightRocket = !_fireRightRocket;
    StartRoutine(ChangeLaneLater());
    if (RocketScript* script = rocket ? rocket->GetComponent<RocketScript>() : nullptr)
        script->setDestination(tank);
}

engine::Routine HelicopterMovement::ChangeLaneLater() {
    co_await engine::WaitSeconds(kLaneChangeDelay);
    ChangeLane();
}

// Only the first three options are drawn from. With -4, 0 and 4 and the helicopter at 0, it draws
// until it gets -4 or 4. The exact comparison works because the current lane is a stored copy of
// an option, or the initial 0. Too few options return the current lane, which means no move.
float HelicopterMovement::ChooseLane(const std::vector<float>& options, float current) {
    if (options.size() < kLaneOptions) return current;
    float lane = options[static_cast<size_t>(engine::Random::Range(0, kLaneOptions))];
    for (int draws = 1; lane == current && draws < kMaxLaneDraws; ++draws)
        lane = options[static_cast<size_t>(engine::Random::Range(0, kLaneOptions))];
    return lane;
}

void HelicopterMovement::ChangeLane() {
    _prevMoveTo = _moveTo;
    _moveTo = ChooseLane(_movementOptions, _moveTo);
    // Going from 0 to -4 banks by -10 degrees and going from -4 to 4 by +10; an unchanged lane
    // keeps the body level.
    const float bank = _prevMoveTo > _moveTo ? -kBankDegrees : _prevMoveTo < _moveTo ? kBankDegrees : 0.0f;
    engine::TweenSequence sequence = engine::TweenManager::Of(GetWorld()).Sequence();
    bool any = false;
    for (const auto& ref : _helicopterChildren) {
        engine::SceneNode* body = ref.Get();
        if (!body) continue;
        // The steps run one after another: 0.3 seconds to bank, 1 to slide and 0.3 to level out
        // make 1.6 seconds for one child.
        sequence.Append(engine::TweenLocalRotate(*body, {kRestPitch, kRestYaw, bank}, kBankSeconds))
            .Append(engine::TweenLocalMoveX(*body, _moveTo, kSlideSeconds))
            .Append(engine::TweenLocalRotate(*body, {kRestPitch, kRestYaw, 0}, kBankSeconds));
        any = true;
    }
    // Left alone when no child was found, as the sequence then has no steps to ease.
    if (any) sequence.SetEase(engine::Ease::InOutSine);
}

}  // namespace Vellicor
