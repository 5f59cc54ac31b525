// The runner's finish: the tapping phase, the run up to the boss and the kick.

#include <algorithm>
#include <cmath>
#include <string>
#include "game/runner/PlayerController.h"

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

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

GameManager* Game() {
    return GameManager::Instance.Get();
}

}  // namespace

// Decay comes before the tap, so a new tap counts in full on its frame; the bar image shows it
// from the next frame on.
void PlayerController::CheckForTap() {
    if (!_isTappingPhase) return;
    const float dt = GetWorld().GetClock().deltaTime;
    // With a decay factor of 0.2 and a frame of 0.05 s, 0.60 falls to 0.59. The clamp runs before
    // a tap is added, so 0.95 plus a tap of 0.1 stands at 1.05 until the next frame.
    _tapPower = Clamp01(_tapPower - dt * _powerDecayFactor);
    if (engine::Image* fill = tapBarFill.Get()) fill->SetFillAmount(_tapPower);
    if (GetWorld().GetInput().PointerDown()) {
        _tapCount += 1;
        // Read before the tap is added, so the full-bar sound belongs to the tap that crosses 1
        // and not to further taps on a full bar.
        const bool wasFull = _tapPower >= 1;
        _tapPower += _powerPerTap;
        // Taps climb with the bar; the bar filling up is a sound of its own.
        GameSounds::Play(Cue::FinishTap, 1 + 0.5f * Clamp01(_tapPower));
        if (!wasFull && _tapPower >= 1) GameSounds::Play(Cue::TapBarFull);
    }
}

// Takes the runner off the spline, opens the tapping phase in slow motion and sends the root
// towards the boss. The routine itself ends a frame later; LandAttack is started by the run's
// tween when it arrives.
engine::Routine PlayerController::FinishSequence() {
    _canMove = false;
    if (engine::SplineFollower* follower = _follower.Get()) {
        follower->follow = false;
        // A follower keeps its node on the spline even when it stands still; the finish moves
        // the root by tweens from here on.
        follower->SetEnabled(false);
    }
    if (engine::SceneObject* bar = _powerLevelBar.Get()) bar->SetActive(false);
    GameManager* gm = Game();
    if (LevelProgressBar* progress = gm ? gm->levelProgressBar.Get() : nullptr) {
        engine::TweenScale(progress->Node(), 0, 0.3f).SetEase(engine::Ease::InBack);
        _canUpdateProgressBar = false;
        progress->UpdateProgressBar(LevelProgressBar::kFinished);
    }
    _canUpdateProgressBar = false;
    engine::SceneNode* model = _playerModel.Get();
    engine::SceneNode* rotate = _rotateObject.Get();
    if (model && rotate) {
        const float x = model->LocalPosition().x;
        // The turn towards the centre grows with the distance from it: at x = _maxSidewaysMovement
        // it is -35, on the other side 35. A width of zero leaves no range to map, so there is no
        // turn.
        const float r =
            _maxSidewaysMovement > 0 ? Utils::ReMap(std::abs(x), 0, _maxSidewaysMovement, 0, 35) : 0.0f;
        const float y = (x > 0 ? -1.0f : 1.0f) * r;
        engine::TweenLocalRotate(*rotate, engine::Vec3(0, y, 0), 0.2f).SetEase(engine::Ease::Linear);
        // Delayed by the length of the turn above, so it follows that tween instead of competing
        // with it.
        engine::TweenLocalRotate(*rotate, engine::Vec3(0), 0.1f).SetDelay(0.2f).SetEase(engine::Ease::Linear);
        engine::TweenLocalMoveX(*model, 0, 0.4f).SetEase(engine::Ease::Linear);
    }
    // CheckForTap accepts presses from here until LandAttack clears the flag, so the run's tween
    // below decides how long the player can tap.
    _isTappingPhase = true;
    if (engine::SceneObject* panel = tapPanel.Get()) {
        panel->SetActive(true);
        panel->Node().SetLocalScale(engine::Vec3(0));
        engine::TweenScale(panel->Node(), 1, 0.35f).SetEase(engine::Ease::OutQuad).SetUpdate(true);
    }
    Utils::ChangeTimeScale(0.15f, 0, 0);
    engine::SceneNode* finishCam = _finishSectionCamera.Get();
    if (gm && finishCam)
        if (engine::Camera* cam = gm->mainCam.Get())
            CameraExtensions::TransitionCameraLocal(*cam, *finishCam, 0.2f, 0);
    UpdateAnimationSpeed(4, 0);
    FinishSection* finish = _finish.Get();
    engine::SceneNode* runTarget = finish ? finish->playerRunTarget.Get() : nullptr;
    // The tween can outlast the runner, so its callback holds a Ref and tests it instead of using
    // this directly.
    engine::Ref<PlayerController> self(this);
    if (runTarget) {
        engine::TweenMoveZ(Node(), runTarget->Position().z, 0.4f)
            .SetEase(engine::Ease::Linear)
            .OnComplete([self] {
                if (PlayerController* p = self.Get()) p->StartRoutine(p->LandAttack());
            });
    } else {
        engine::Log::Error(MessagePrefix() +
                           "the level has no finish section with a playerRunTarget; kicking where it stands");
        // With no run to wait for, the kick is judged straight away, which leaves the tapping
        // phase no time of its own.
        StartRoutine(LandAttack());
    }
    co_await engine::NextFrame();
}

engine::Routine PlayerController::LandAttack() {
    // Cleared first, which stops both decay and new taps: the power compared below is the one
    // reached when the run ended.
    _isTappingPhase = false;
    Utils::ChangeTimeScale(1, 0, 0);
    UpdateAnimationSpeed(1, 0);
    if (engine::SceneObject* panel = tapPanel.Get()) {
        engine::Ref<engine::SceneObject> p(panel);
        engine::TweenScale(panel->Node(), 0, 0.2f).SetEase(engine::Ease::InBack).OnComplete([p] {
            if (engine::SceneObject* o = p.Get()) o->SetActive(false);
        });
    }
    FinishSection* finish = _finish.Get();
    if (engine::SceneNode* attackTarget = finish ? finish->playerAttackTarget.Get() : nullptr)
        engine::TweenMoveZ(Node(), attackTarget->Position().z, 0.2f).SetEase(engine::Ease::Linear);
    EnemyController* boss = finish ? finish->enemy.Get() : nullptr;
    GameManager* gm = Game();

    // Strictly above, so a power of exactly 0.5 loses. This branch ends with its own co_return;
    // all other cases fall through to the boss's attack.
    if (_tapPower > kKickThreshold) {
        UpdateAnimation(AnimationState::Attack);
        co_await engine::WaitSeconds(0.55);
        if (boss)
            if (engine::SceneObject* slam = boss->slamVFX.Get()) slam->SetActive(true);
        Utils::ChangeTimeScale(0.3f, 0, 0);
        // Counted in real time, so the slow motion does not stretch it: 0.2 s of game time at a
        // scale of 0.3 would last about 0.67 s.
        co_await engine::WaitRealSeconds(0.2);
        // The manager and the boss are looked up again, because either may have changed while the
        // routine was waiting.
        gm = Game();
        boss = finish ? finish->enemy.Get() : nullptr;
        CameraFollow* rig = nullptr;
        if (gm)
            if (engine::Camera* cam = gm->mainCam.Get())
                rig = cam->Object().GetComponentInParent<CameraFollow>(true);
        if (rig && boss) {
            // The rig's own following is switched off before it is attached to the boss's node, so
            // that it does not pull away from the node it rides on.
            rig->SetEnabled(false);
            rig->follow = false;
            if (engine::SceneNode* ride = boss->multiplierColldier.Get()) rig->Node().SetParent(ride, true);
        } else if (!rig) {
            engine::Log::Error(
                MessagePrefix() +
                "the main camera has no CameraFollow on it or above it; it cannot ride with the boss");
        }
        if (boss) {
            // A power of 0.8 with the default _kickPowerMultiplier of 10 sends 80.
            boss->HitOnMultiplier(_tapPower * 10 * _kickPowerMultiplier);
        } else {
            engine::Log::Error(MessagePrefix() + "the finish has no boss; the level ends here");
            // With no boss to hit, the win is reported from here.
            if (gm) gm->LevelComplete();
        }
        co_await engine::WaitRealSeconds(0.1);
        // Normal speed returns only after the hit has had a moment in slow motion; leaving this
        // out would keep the game slowed.
        Utils::ChangeTimeScale(1, 0, 0);
        co_await engine::NextFrame();
        co_return;
    }

    // Set before the boss strikes, so Update and the track triggers ignore the runner from now on,
    // while this routine still plays to its end.
    isAlive = false;
    if (boss) boss->AttackPlayer();
    co_await engine::WaitSeconds(0.3);
    engine::SceneNode* model = _playerModel.Get();
    engine::Vec3 f = model ? model->Forward() : engine::Vec3(0, 0, 1);
    if (model) model->Object().SetActive(false);
    // Thrown backwards with a slight lift: a runner facing (0, 0, 1) flies along (0, 0.2, -1).
    SpawnStageRagdoll(engine::Vec3(-f.x, 0.2f, -f.z));
    // Leaves the ragdoll half a second in view before the level is reported as failed.
    co_await engine::WaitSeconds(0.5);
    if (GameManager* g = Game()) g->LevelFailed();
    co_await engine::NextFrame();
}

}  // namespace Vellicor
