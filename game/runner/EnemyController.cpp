/*
 * Carries the boss from its animated stand through a ragdoll flight to the end of the level.
 * HitOnMultiplier switches the bodies to physics, pushes them and starts the tracking routine.
 * While that routine polls the speed, OnTriggerEnter raises multiplierValue from the blocks
 * touched. The routine copies that value into the wallet before calling LevelComplete, so a block
 * touched later no longer reaches the wallet from here.
 */
#include "game/runner/EnemyController.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/Multiplier.h"

namespace Vellicor {

void EnemyController::Fields(engine::FieldVisitor& v) {
    v("_animator", _animator);
    v("_rbs", _rbs);
    v("slamVFX", slamVFX);
    v("multiplierColldier", multiplierColldier);
    v("hitFaceHide", hitFaceHide);
    v("hitFaceShow", hitFaceShow);
}

void EnemyController::Start() {
    ToggleRagdoll(false);
}

// Animator and physics take turns: true stops the animator and lets the bodies move and collide,
// false does the reverse.
void EnemyController::ToggleRagdoll(bool state) {
    _ragdoll = state;
    if (engine::Animator* a = _animator.Get()) a->SetEnabled(!state);
    for (const auto& r : _rbs)
        if (engine::RigidBody* body = r.Get()) {
            body->SetKinematic(!state);
            body->SetDetectCollisions(state);
        }
}

void EnemyController::AttackPlayer() {
    if (engine::Animator* a = _animator.Get()) a->SetTrigger("Attack");
    GameSounds::PlayAt(Cue::BossHit, Node().Position());
}

void EnemyController::HitOnMultiplier(float power) {
    if (_hit) return;  // one flight per boss
    _hit = true;
    GameSounds::PlayAt(Cue::Kick, Node().Position());
    // Must come before the push below, since a kinematic body does not respond to forces.
    ToggleRagdoll(true);
    for (const auto& part : hitFaceHide)
        if (engine::SceneObject* o = part.Get()) o->SetActive(false);
    for (const auto& part : hitFaceShow)
        if (engine::SceneObject* o = part.Get()) o->SetActive(true);
    // A power of 10 gives (0, 1.5, 10). Each body gets the full impulse, not a share of it.
    const engine::Vec3 impulse(0, 0.15f * power, power);
    for (const auto& r : _rbs)
        if (engine::RigidBody* body = r.Get()) body->AddForce(impulse, engine::ForceMode::Impulse);
    StartRoutine(TrackRagdollMovement());
}

void EnemyController::OnTriggerEnter(engine::Collider& other) {
    if (!other.Object().CompareTag("Multiplier")) return;
    Multiplier* m = other.Object().GetComponentInParent<Multiplier>(true);
    // A used block is skipped, so it activates and counts once.
    if (!m || m->isUsed) return;
    m->isUsed = true;
    m->ActivateMultiplier();
    // Touching 3, then 5, then 4 leaves 5.
    multiplierValue = std::max(multiplierValue, m->value);
}

engine::Routine EnemyController::TrackRagdollMovement() {
    // Gives the impulse time to show up as velocity; read at once, a speed near zero would end the
    // flight immediately.
    co_await engine::WaitFrames(3);
    const double started = GetWorld().GetClock().time;
    while (true) {
        engine::RigidBody* first = _rbs.empty() ? nullptr : _rbs.front().Get();
        // Only the first body is measured. An empty list or a dead reference counts as at rest, so
        // the level still ends.
        if (!first || glm::length(first->Velocity()) <= kRestSpeed) break;
        if (GetWorld().GetClock().time - started >= kMaxFlightSeconds) {
            engine::Log::Warning(MessagePrefix() + "still moving after " +
                                 std::to_string(static_cast<int>(kMaxFlightSeconds)) +
                                 " s; counting it at rest");
            break;
        }
        co_await engine::WaitSeconds(kRestCheckSeconds);
    }
    if (GameManager* gm = GameManager::Instance.Get()) {
        // A boss that touched no block still pays the coins the runner earned: never below x1.
        if (CurrencyManager* wallet = gm->coinManager.Get())
            wallet->multiplier = std::max<int32_t>(multiplierValue, 1);
        gm->LevelComplete();
    }
}

}  // namespace Vellicor
