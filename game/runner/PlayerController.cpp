/*
 * Moves the runner along a spline, steers it sideways and turns trigger contacts into power
 * changes, new limits, ramp moves or the start of the finish. Start binds the level's track but
 * holds the follower still until StartGame releases it; from then on Update handles taps and
 * steering while isAlive holds. Steering passes through two nodes: the finger moves the swerve
 * node within the current limits, and the model eases after it. The ramp climb moves the model
 * directly, so it switches steering off and hands the final position to the swerve node before
 * switching it on again.
 */
#include "game/runner/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Haptics.h"
#include "engine/spline/Spline.h"
#include "game/common/AnimatorExtensions.h"
#include "game/common/CameraExtensions.h"
#include "game/common/CameraFollow.h"
#include "game/common/GameSounds.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/core/LevelProgressBar.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/Collectable.h"
#include "game/runner/DividerCollider.h"
#include "game/runner/EnemyController.h"
#include "game/runner/FinishSection.h"
#include "game/runner/Gate.h"
#include "game/runner/GateManager.h"
#include "game/runner/PowerText.h"
#include "game/runner/Ragdoll.h"
#include "game/runner/TransformationHandler.h"

namespace Vellicor {

namespace {

// The carpet timer is registered, started and cancelled by this one name; if the uses differed, a
// carpet could not be started or stopped.
constexpr const char* kGrantCarpetPower = "GrantCarpetPower";
constexpr float kPickupTweenSeconds = 0.2f;
constexpr float kRagdollForce = 10;
constexpr float kGroundRayLength = 1.0f;
// The first tick comes almost at once, then one every 0.3 s: a full second on a carpet gives ticks
// at 0.01, 0.31, 0.61 and 0.91 s, four in all.
constexpr double kCarpetFirstTick = 0.01;
constexpr double kCarpetRate = 0.3;

// UpdateAnimation clears the triggers of the states listed here, so a new AnimationState has to be
// added or its trigger would never be reset.
constexpr PlayerController::AnimationState kAllStates[] = {
    PlayerController::AnimationState::Idle, PlayerController::AnimationState::Walk,
    PlayerController::AnimationState::Hang, PlayerController::AnimationState::Attack};

// The smoothing weights are a speed times the frame time, and a long frame pushes them past 1: 30
// * 0.05 s is 1.5. Cut to 1, the step lands on its goal instead of overshooting.
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Normalised linear interpolation, the short way round.
engine::Quat Nlerp(const engine::Quat& a, engine::Quat b, float t) {
    // q and -q describe the same rotation; a negative dot product means the blend would take the
    // longer arc, so one end is negated.
    if (glm::dot(a, b) < 0) b = -b;
    const engine::Quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                         a.z + (b.z - a.z) * t);
    // A straight blend between two unit quaternions falls short of unit length, so it is scaled
    // back. A zero length returns a rather than dividing by zero.
    const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return len > 0 ? q / len : a;
}

// The result can be null, so each caller tests it before use.
GameManager* Game() {
    return GameManager::Instance.Get();
}

}  // namespace

const char* PlayerController::AnimationStateName(AnimationState state) {
    switch (state) {
        case AnimationState::Idle:
            return "Idle";
        case AnimationState::Walk:
            return "Walk";
        case AnimationState::Hang:
            return "Hang";
        case AnimationState::Attack:
            return "Attack";
    }
    // Reached only by a number cast to the enum that matches none of the cases.
    return "Idle";
}

void PlayerController::PowerLevels::Fields(engine::FieldVisitor& v) {
    v("minPower", minPower);
    v("maxPower", maxPower);
    v("text", text);
    v("color", color);
    v("props", props);
    v("ragdoll", ragdoll);
}

// Makes these methods callable by name, which is how the carpet timer set in OnTriggerEnter
// reaches GrantCarpetPower.
PlayerController::PlayerController() {
    RegisterInvokable("StartGame", [this] { StartGame(); });
    RegisterInvokable("EnableControls", [this] { EnableControls(); });
    RegisterInvokable("DisableControls", [this] { DisableControls(); });
    RegisterInvokable("CheckForGround", [this] { CheckForGround(); });
    RegisterInvokable(kGrantCarpetPower, [this] { GrantCarpetPower(); });
}

// Hands the visitor each setting under a fixed name. State that only has meaning during a run,
// such as the limits, the tap counters and _carpetPower, is left out. _powerLevel is listed, yet
// Start overwrites it with _startPower.
void PlayerController::Fields(engine::FieldVisitor& v) {
    v("_follower", _follower);
    v("_playerModel", _playerModel);
    v("_rotateObject", _rotateObject);
    v("_swerveControl", _swerveControl);
    v("_transformationHandler", _transformationHandler);
    v("_animator", _animator);
    v("_animators", _animators);
    v("_balloons", _balloons);
    v("_bones", _bones);
    v("_finishSectionCamera", _finishSectionCamera);
    v("_powerTextVFX", _powerTextVFX);
    v("_powerTextSpawnPoint", _powerTextSpawnPoint);
    v("_defaultSpeed", _defaultSpeed);
    v("_currentSpeed", _currentSpeed);
    v("_dragMagnitude", _dragMagnitude);
    v("_dragSpeed", _dragSpeed);
    v("_maxSidewaysMovement", _maxSidewaysMovement);
    v("_maxRotation", _maxRotation);
    v("_canMove", _canMove);
    v("_powerLevel", _powerLevel);
    v("_powerLevels", _powerLevels);
    v("_startPower", _startPower);
    v("_currentPowerStage", _currentPowerStage);
    v("_powerDecayFactor", _powerDecayFactor);
    v("_powerPerTap", _powerPerTap);
    v("_kickPowerMultiplier", _kickPowerMultiplier);
    v("_powerLevelBar", _powerLevelBar);
    v("_powerLevelFill", _powerLevelFill);
    v("_powerLevelSlider", _powerLevelSlider);
    v("_powerLevelText", _powerLevelText);
    v("tapPanel", tapPanel);
    v("tapBarFill", tapBarFill);
    v("_raycastPoint", _raycastPoint);
    v("_groundMask", _groundMask);
}

// ---- start-up and the frame ----

void PlayerController::Start() {
    const std::string who = MessagePrefix();
    // Until this is set, StartGame, Update and the trigger handlers return at once.
    isAlive = true;
    if (GameManager* gm = Game()) {
        _levelManager = gm->levelManager;
        // The cast gives null for a section of another type, which leaves _finish empty; the
        // finish then kicks from where the runner stands.
        if (LevelManager* lm = _levelManager.Get())
            _finish = dynamic_cast<FinishSection*>(lm->finishSection.Get());
    }
    if (!_levelManager)
        engine::Log::Error(who + "the game manager has no level manager; the runner has no track");
    if (_powerLevels.empty()) {
        // Without stages there is no range for the power: a single stage keeps the rules whole.
        engine::Log::Error(who + "_powerLevels is empty; using one stage from 0 to 100");
        _powerLevels.push_back({0, 100, "", engine::Color::White(), {}, nullptr});
    }
    // Needs the non-empty list ensured above: with no stages the upper bound would be -1, below
    // the lower one, which std::clamp does not allow. A stored stage of 7 with three stages
    // becomes 2.
    _currentPowerStage =
        std::clamp<int32_t>(_currentPowerStage, 0, static_cast<int32_t>(_powerLevels.size()) - 1);
    // Takes the spline from _levelManager, so it has to come after the lookup above.
    InitSplineMovement();
    _powerLevel = _startPower;
    UpdatePowerLevel(0, 0);
    if (GameManager* gm = Game())
        if (LevelProgressBar* bar = gm->levelProgressBar.Get()) bar->SetProgressBarValues(0, 1);
}

// Puts the follower on the level's spline, at rest. The limits start out symmetric, for instance
// -3 to 3 for a _maxSidewaysMovement of 3, and stay so until a divider or ramp replaces them.
void PlayerController::InitSplineMovement() {
    engine::SplineFollower* follower = _follower.Get();
    if (!follower) {
        engine::Log::Error(MessagePrefix() + "no _follower");
        return;
    }
    if (LevelManager* lm = _levelManager.Get()) follower->SetSpline(lm->spline.Get(), true);
    follower->Rebuild();
    follower->follow = false;
    follower->followSpeed = _defaultSpeed;
    _leftLimit = -_maxSidewaysMovement;
    _rightLimit = _maxSidewaysMovement;
    follower->automaticStartPosition = true;
}

// A second call changes nothing. A call before Start is dropped without setting _started, so a
// later one can still begin the run.
void PlayerController::StartGame() {
    if (!isAlive || _started) return;
    _started = true;
    if (engine::SplineFollower* follower = _follower.Get()) follower->follow = true;
    UpdateAnimation(AnimationState::Walk);
    _canMove = true;
    _canUpdateProgressBar = true;
}

void PlayerController::Update() {
    if (!isAlive) return;
    const engine::Input& input = GetWorld().GetInput();
    if (input.PointerDown()) _isScreenHeld = true;
    if (input.PointerUp()) _isScreenHeld = false;
    if (_canUpdateProgressBar)
        if (GameManager* gm = Game())
            if (LevelProgressBar* bar = gm->levelProgressBar.Get())
                if (engine::SplineFollower* follower = _follower.Get())
                    bar->UpdateProgressBar(follower->Fraction());
    // FinishSequence clears _canMove before it opens the tapping phase, so that a tap is not read
    // as steering too.
    CheckForTap();
    if (_canMove) CheckForSwerve();
}

void PlayerController::CheckForSwerve() {
    engine::SceneNode* swerve = _swerveControl.Get();
    engine::SceneNode* model = _playerModel.Get();
    engine::SceneNode* rotate = _rotateObject.Get();
    if (!swerve || !model || !rotate) return;
    const engine::Input& input = GetWorld().GetInput();
    const engine::Clock& clock = GetWorld().GetClock();
    const float dt = clock.deltaTime;
    const float smooth = clock.smoothDeltaTime;
    const engine::Vec2 pointer = input.PointerPosition();

    // Both ends start at the touch point, so the first frame moves nothing; otherwise the gap from
    // the previous touch would count as a drag.
    if (input.PointerDown()) _startPos = _curPos = engine::Vec3(pointer.x, pointer.y, 0);
    const bool held = input.PointerHeld();
    if (held) {
        _curPos = engine::Vec3(pointer.x, pointer.y, 0);
        const engine::Vec3 d3 = _curPos - _startPos;
        const float d = glm::length(d3);
        // Below this length the direction counts as 0, which avoids dividing by zero when the
        // finger is still.
        const float dx = d > 0.00001f ? d3.x / d : 0.0f;
        const engine::Vec3 s = swerve->LocalPosition();
        // dx * d is just the horizontal travel. The vertical share drops out here, but it still
        // makes dx smaller and with it the lean.
        const engine::Vec3 goal = s + engine::Vec3(dx * d * _dragMagnitude, 0, 0);
        engine::Vec3 p = s + (goal - s) * Clamp01(_dragSpeed * smooth);
        if (p.x < _leftLimit)
            p.x = _leftLimit;
        else if (p.x > _rightLimit)
            p.x = _rightLimit;
        swerve->SetLocalPosition(p);
        const engine::Vec3 m = model->LocalPosition();
        // The model eases towards p on all axes, so a height given to the swerve node reaches the
        // model as well; the descent in OnRamp relies on this.
        model->SetLocalPosition(m + (p - m) * Clamp01(_dragSpeed * 3 * smooth));
        const engine::Quat lean = engine::EulerToQuat(engine::Vec3(0, dx * _maxRotation, 0));
        // A longer drag leans faster. A still finger has d = 0, so its goal is upright but its
        // weight would be 0 and the lean would stay; the 7 gives it a rate to straighten by.
        rotate->SetLocalRotation(Nlerp(rotate->LocalRotation(), lean, Clamp01((d != 0 ? d : 7.0f) * dt)));
        // The next frame measures from here, not from where the touch began, so a finger that
        // stops also stops the swerve.
        _startPos = _curPos;
    }
    if (!held)
        rotate->SetLocalRotation(
            Nlerp(rotate->LocalRotation(), engine::Quat(1, 0, 0, 0), Clamp01(smooth * 10)));
}

// Sets one trigger on all the animators after clearing the others: a trigger left over from an
// earlier call could otherwise fire later and pull the runner out of the new state.
void PlayerController::UpdateAnimation(AnimationState targetState) {
    for (AnimationState s : kAllStates) {
        if (s == targetState) continue;
        for (const auto& a : _animators)
            if (engine::Animator* animator = a.Get()) animator->ResetTrigger(AnimationStateName(s));
    }
    for (const auto& a : _animators)
        if (engine::Animator* animator = a.Get()) animator->SetTrigger(AnimationStateName(targetState));
}

void PlayerController::UpdateAnimationSpeed(float targetSpeed, float duration) {
    for (const auto& a : _animators)
        if (engine::Animator* animator = a.Get())
            AnimatorExtensions::ChangeSpeed(*animator, targetSpeed, duration);
}

// Uses _currentPowerStage as an index without checking it, so it counts on the clamp in Start.
// Without a model or a ragdoll it logs and spawns nothing, and the caller carries on.
void PlayerController::SpawnStageRagdoll(const engine::Vec3& direction) {
    engine::SceneNode* model = _playerModel.Get();
    const PowerLevels& stage = _powerLevels[static_cast<size_t>(_currentPowerStage)];
    if (!model || !stage.ragdoll) {
        engine::Log::Error(MessagePrefix() + "stage " + std::to_string(_currentPowerStage) +
                           " has no ragdoll");
        return;
    }
    Ragdoll::SpawnRagdoll(*stage.ragdoll, *model, _bones, direction, kRagdollForce);
}

void PlayerController::KillPlayer() {
    isAlive = false;
    // Has to happen here, since OnTriggerExit ignores a dead runner and the carpet would go on
    // ticking.
    CancelInvoke(kGrantCarpetPower);
    _canMove = false;
    _canUpdateProgressBar = false;
    if (engine::SplineFollower* follower = _follower.Get()) follower->follow = false;
    if (engine::SceneNode* rotate = _rotateObject.Get())
        engine::TweenLocalRotate(*rotate, engine::Vec3(0), 0.15f).SetEase(engine::Ease::Linear);
    engine::SceneNode* model = _playerModel.Get();
    // The ragdoll takes the model's pose, so it is read before the model goes.
    const engine::Vec3 forward = model ? model->Forward() : engine::Vec3(0, 0, 1);
    // Hidden so that the body is not seen twice, once standing and once as a ragdoll.
    if (model) model->Object().SetActive(false);
    SpawnStageRagdoll(forward);
}

// Looks one unit straight down from _raycastPoint for the layers in _groundMask. Without that node
// the answer is false, which CheckForGround takes as a fall.
bool PlayerController::IsOnGround() {
    engine::SceneNode* point = _raycastPoint.Get();
    if (!point) return false;
    return GetWorld().System<engine::PhysicsWorld>().Raycast(point->Position(), engine::Vec3(0, -1, 0),
                                                             kGroundRayLength, _groundMask);
}

// Update does not call this; it is registered by name so that it can be run at chosen moments.
// Over ground it does nothing, otherwise it ends the run and reports the failed level itself.
void PlayerController::CheckForGround() {
    if (IsOnGround()) return;
    _canMove = false;
    isAlive = false;
    if (engine::SplineFollower* follower = _follower.Get()) follower->follow = false;
    engine::SceneNode* model = _playerModel.Get();
    SpawnStageRagdoll(model ? model->Forward() : engine::Vec3(0, 0, 1));
    if (GameManager* gm = Game()) gm->LevelFailed();
}

// ---- track triggers ----

void PlayerController::OnTriggerEnter(engine::Collider& other) {
    if (!isAlive) return;
    engine::SceneObject& o = other.Object();
    if (o.CompareTag("Collectable")) {
        Collectable* c = o.GetComponent<Collectable>();
        if (!c) return;
        float change;
        if (c->isPositive) {
            if (GameManager* gm = Game())
                if (CurrencyManager* wallet = gm->coinManager.Get()) wallet->UpdateCurrency(1, true, false);
            change = c->powerModifier;
        } else {
            // Losses grow with the stage: a modifier of -10 becomes -30 at stage 2. The stage is
            // read before this pickup changes the power, and the product is written back so that
            // SpawnPowerText shows the amount really applied.
            change = c->powerModifier * static_cast<float>(_currentPowerStage + 1);
            c->powerModifier = change;
        }
        GameSounds::PlayAt(c->isPositive ? Cue::PickupGood : Cue::PickupBad, o.Node().Position());
        UpdatePowerLevel(change, kPickupTweenSeconds);
        c->ShowInteractionEffect();
        SpawnPowerText(c->powerModifier);
        engine::Haptics::Play(engine::HapticType::MediumImpact);
    } else if (o.CompareTag("Divider")) {
        DividerCollider* d = o.GetComponent<DividerCollider>();
        if (!d) return;
        // These limits hold until the next divider or ramp; leaving the trigger does not restore
        // the old ones.
        _leftLimit = d->leftLimit;
        _rightLimit = d->rightLimit;
        // CheckForSwerve clamps only while a finger is down, so the node is brought inside the new
        // limits here: at x = 2 with a right limit of -0.5 it goes straight to -0.5.
        if (engine::SceneNode* swerve = _swerveControl.Get()) {
            engine::Vec3 p = swerve->LocalPosition();
            if (p.x < _leftLimit)
                p.x = _leftLimit;
            else if (p.x > _rightLimit)
                p.x = _rightLimit;
            swerve->SetLocalPosition(p);
        }
    } else if (o.CompareTag("Carpet")) {
        CollectableBase* carpet = o.GetComponentInParent<CollectableBase>(true);
        if (!carpet) return;
        // Kept in a member because the timer calls GrantCarpetPower without arguments.
        _carpetPower = carpet->powerModifier;
        // Entering another carpet while one is still ticking replaces the timer; without the
        // cancel both would run and the power would change twice as often.
        CancelInvoke(kGrantCarpetPower);
        InvokeRepeating(kGrantCarpetPower, kCarpetFirstTick, kCarpetRate);
    } else if (o.CompareTag("Ramp")) {
        OnRamp(other);
    } else if (o.CompareTag("Gate")) {
        Gate* touched = o.GetComponent<Gate>();
        if (!touched) return;
        // The gate that counts may not be the one touched: the power comes from g, while the sound
        // below stays at the touched object.
        Gate* g = GateUnderRunner(*touched);
        if (g->isActive) {
            UpdatePowerLevel(static_cast<float>(g->gatePower), kPickupTweenSeconds);
            // The change shows where it happens, as a pickup's does: a loss here is what kills.
            SpawnPowerText(static_cast<float>(g->gatePower));
            if (GateManager* m = g->Manager()) m->DisableGates();
        }
        GameSounds::PlayAt(Cue::GatePass, o.Node().Position(), g->isActive ? 1.0f : 0.5f);
        engine::Haptics::Play(engine::HapticType::MediumImpact);
    } else if (o.CompareTag("Finish")) {
        // A second finish line (or the same one entered again) must not restart the finish.
        if (_finishStarted) return;
        _finishStarted = true;
        StartRoutine(FinishSequence());
    }
}

// Running over the post where a pair's two gates meet, the runner touches both; which trigger the
// physics step reports first is no choice of the player's. The gate counts whose middle is nearer
// the runner's model, so a runner mostly in the good gate gets the good gate.
Gate* PlayerController::GateUnderRunner(Gate& touched) const {
    const GateManager* pair = touched.Manager();
    const engine::SceneNode* model = _playerModel.Get();
    Gate* a = pair ? pair->CorrectGate() : nullptr;
    Gate* b = pair ? pair->IncorrectGate() : nullptr;
    // A gate without a complete pair, or a runner without a model, leaves nothing to compare, so
    // the touched gate counts.
    if (!model || !a || !b) return &touched;
    const auto apart = [&](const Gate& gate) {
        engine::Vec3 d = gate.Node().Position() - model->Position();
        d.y = 0;
        return glm::length(d);
    };
    // With gate middles at x = -2 and 2 and the model at 0.5, all at the same z, the distances are
    // 2.5 and 1.5, so the second gate wins even if the first was reported.
    const float da = apart(*a), db = apart(*b);
    if (da == db) return &touched;
    return da < db ? a : b;
}

void PlayerController::OnTriggerExit(engine::Collider& other) {
    if (isAlive && other.Object().CompareTag("Carpet")) CancelInvoke(kGrantCarpetPower);
}

void PlayerController::OnRamp(engine::Collider& other) {
    DividerCollider* r = other.Object().GetComponent<DividerCollider>();
    engine::SceneNode* model = _playerModel.Get();
    engine::SceneNode* swerve = _swerveControl.Get();
    engine::SceneNode* rotate = _rotateObject.Get();
    if (!r || !model || !swerve || !rotate) return;
    _leftLimit = r->leftLimit;
    _rightLimit = r->rightLimit;
    engine::Ref<PlayerController> self(this);
    // A model off the zero height has already been lifted by a ramp, so this contact is the way
    // down; at zero it is the way up.
    if (model->LocalPosition().y != 0) {
        GameSounds::PlayAt(Cue::Balloons, Node().Position());
        if (engine::SceneObject* balloons = _balloons.Get()) balloons->SetActive(true);
        UpdateAnimation(AnimationState::Hang);
        // The descent is tweened on the swerve node and steering stays on, because CheckForSwerve
        // eases the model towards that node; a tween on the model itself would work against that
        // easing.
        engine::TweenLocalMoveY(*swerve, 0, 1.5f)
            .SetEase(engine::Ease::Linear)
            .SetDelay(0.08f)
            .OnComplete([self] {
                PlayerController* p = self.Get();
                if (!p) return;
                if (engine::SceneObject* balloons = p->_balloons.Get()) balloons->SetActive(false);
                p->UpdateAnimation(AnimationState::Walk);
            });
        return;
    }
    // Steering is off during the climb, or CheckForSwerve would ease the model back to the swerve
    // node against the tweens below.
    _canMove = false;
    GameSounds::PlayAt(Cue::Ramp, Node().Position());
    const float heading = Utils::GetInspectorAngleValue(Node()).y;
    const engine::Vec3 rampPos = other.Node().Position();
    // With a heading near 0 the track runs along world z, so x is the sideways axis to line up
    // with the ramp; on other headings z is used.
    if (Utils::IsInRange(heading, 0, 10))
        engine::TweenMoveX(*model, rampPos.x, 0.2f).SetEase(engine::Ease::Linear);
    else
        engine::TweenMoveZ(*model, rampPos.z, 0.2f).SetEase(engine::Ease::Linear);
    engine::TweenLocalRotate(*rotate, engine::Vec3(0), 0.5f).SetEase(engine::Ease::Linear).SetDelay(0.04f);
    engine::TweenLocalMoveY(*model, r->height, 0.5f)
        .SetEase(engine::Ease::Linear)
        .SetDelay(0.04f)
        .OnComplete([self] {
            PlayerController* p = self.Get();
            if (!p) return;
            // The swerve node takes over the raised position before steering returns; otherwise
            // the next drag would pull the model back to its old place and height.
            if (engine::SceneNode* m = p->_playerModel.Get())
                if (engine::SceneNode* s = p->_swerveControl.Get()) s->SetLocalPosition(m->LocalPosition());
            p->_canMove = true;
        });
}

// One carpet tick. It does not check that the runner is still on the carpet, so it depends on the
// timer being cancelled on leaving.
void PlayerController::GrantCarpetPower() {
    UpdatePowerLevel(_carpetPower, kPickupTweenSeconds);
    SpawnPowerText(_carpetPower);
    GameSounds::PlayAt(Cue::CarpetTick, Node().Position());
    engine::Haptics::Play(engine::HapticType::MediumImpact);
}

}  // namespace Vellicor
