/*
 * Carries the tank through a shooter level. Start holds it at speed 0, and a press in Update sets
 * it going. From then on triggers steer the course: a road segment hands its spline to the
 * follower, and the end gate opens the doors, parks the camera, switches the controls off and
 * reports the win. The follower's speed and follow flag are the shared state that tells the other
 * steps whether the tank is driving.
 */
#include "game/shooter/BezierMover.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Effects.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "game/core/StartScreen.h"
#include "game/shooter/DoorHinge.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/RotateWheels.h"
#include "game/shooter/TankTurretMovement.h"
#include "game/shooter/Tutorial.h"

namespace Vellicor {

namespace {
// Both the wait before the first check and the gap between later ones.
constexpr double kSpeedLinesCheckSeconds = 2;
}

void BezierMover::Fields(engine::FieldVisitor& v) {
    v("_follower", _follower);
    v("_followSpeed", _followSpeed);
    v("_cameraTransform", _cameraTransform);
    v("_crossHair", _crossHair);
    v("_rotateWheels", _rotateWheels);
    v("_speedLines", _speedLines);
    v("_trackDust", _trackDust);
}

// The end markers are found by tag and may be missing; ReachEndGate copes with that.
void BezierMover::Start() {
    engine::World& world = GetWorld();
    if (engine::SceneObject* o = world.FindWithTag("EndLevelLookAt")) _endLevelLookAt = &o->Node();
    if (engine::SceneObject* o = world.FindWithTag("EndLevelPosition")) _endLevelPosition = &o->Node();
    if (engine::SplineFollower* follower = _follower.Get()) follower->followSpeed = 0;
    _tutorial = world.FindComponent<Tutorial>();
    _doorHinge = world.FindComponent<DoorHinge>();
}

// Acts on each accepted press, not just the first; setting the same speed again leaves a driving
// tank as it was.
void BezierMover::Update() {
    if (!GetWorld().GetInput().PointerDown()) return;
    // A press on the start screen's speaker or link is not the start: the tank waits for one that is.
    if (const StartScreen* start = GetWorld().FindComponent<StartScreen>())
        if (start->PressIsForAnotherControl()) return;
    if (engine::SplineFollower* follower = _follower.Get()) follower->followSpeed = _followSpeed;
    if (RotateWheels* wheels = _rotateWheels.Get()) wheels->startRotation(true);
    // Not from a stopped tank's tracks (its mover still takes presses).
    if (const engine::SplineFollower* follower = _follower.Get(); follower && follower->follow)
        for (const auto& ref : _trackDust)
            if (engine::ParticleEffect* dust = ref.Get()) dust->Play();
    StartRoutine(StartSpeedLinesAfterTime());
}

// Waits, then plays the speed lines if the tank is really moving; if not, it starts itself anew
// and looks again two seconds later.
engine::Routine BezierMover::StartSpeedLinesAfterTime() {
    co_await engine::WaitSeconds(kSpeedLinesCheckSeconds);
    const engine::SplineFollower* follower = _follower.Get();
    if (follower && follower->followSpeed != 0 && follower->follow) {
        if (engine::ParticleEffect* lines = _speedLines.Get()) lines->Play();
        co_return;
    }
    StartRoutine(StartSpeedLinesAfterTime());
}

void BezierMover::setSpline(engine::Spline* spline) {
    engine::SplineFollower* follower = _follower.Get();
    if (!follower || !spline) return;
    // Touching another trigger of the same road must not throw the tank back to its beginning.
    if (follower->GetSpline() == spline) return;
    follower->Rebuild();
    follower->SetSpline(spline, true);
    // A new road is driven from its start, whatever distance was covered on the last one.
    follower->SetDistance(0, false);
}

void BezierMover::OnTriggerEnter(engine::Collider& other) {
    const engine::SceneObject& o = other.Object();
    if (o.CompareTag("RoadSegment")) {
        // A segment without a spline passes null, which setSpline ignores, so the tank stays on
        // its present road.
        setSpline(o.GetComponent<engine::Spline>());
    } else if (o.CompareTag("EndLevel")) {
        ReachEndGate();
    }
}

void BezierMover::ReachEndGate() {
    // Looked up again, so doors that came into the level after Start are found as well.
    _doorHinge = GetWorld().FindComponent<DoorHinge>();
    if (DoorHinge* doors = _doorHinge.Get()) doors->OpenDoors();
    if (engine::SceneNode* camera = _cameraTransform.Get()) {
        // A shake still running would put the camera back to its old local angles afterwards.
        engine::KillTweens(*camera);
        // The tank drives on after the gate; a camera still attached would be carried along.
        camera->Detach();
        const engine::SceneNode* position = _endLevelPosition.Get();
        const engine::SceneNode* lookAt = _endLevelLookAt.Get();
        // Both markers are needed: one gives the place, the other the direction.
        if (position && lookAt) {
            camera->SetPosition(position->Position());
            // Comes after the move, since the direction depends on where the camera stands.
            camera->LookAt(lookAt->Position());
        } else {
            engine::Log::Warning(MessagePrefix() +
                                 "the level has no \"EndLevelPosition\" or \"EndLevelLookAt\" marker; "
                                 "the camera stays where it is");
        }
    }
    // False keeps the follower running, so the tank rolls on through the gate while its controls
    // go dead.
    DisableScripts(false);
    if (GameManager* gm = GameManager::Instance.Get()) gm->LevelComplete();
}

// Fire and turret are looked up on this same object and skipped if absent. With disableSpline the
// follow flag is cleared along with the speed, so a later press, which sets only the speed, does
// not get the tank going again.
void BezierMover::DisableScripts(bool disableSpline) {
    if (disableSpline) {
        if (engine::SplineFollower* follower = _follower.Get()) {
            follower->followSpeed = 0;
            follower->follow = false;
        }
    }
    if (auto* fire = Object().GetComponent<PlayerTankFire>()) fire->SetEnabled(false);
    if (auto* turret = Object().GetComponent<TankTurretMovement>()) turret->SetEnabled(false);
    // Brings time back to normal speed, in case play ends during a slow-down.
    Utils::ChangeTimeScale(1, 0, 0);
    if (engine::SceneObject* crosshair = _crossHair.Get()) crosshair->SetActive(false);
    if (RotateWheels* wheels = _rotateWheels.Get()) wheels->startRotation(false);
    if (Tutorial* tutorial = _tutorial.Get()) tutorial->SetEnabled(false);
    if (engine::ParticleEffect* lines = _speedLines.Get()) lines->Stop();
    for (const auto& ref : _trackDust)
        if (engine::ParticleEffect* dust = ref.Get()) dust->Stop();
}

}  // namespace Vellicor
