/*
 * Runs two pointer hints on level index 0 and holds the player at a trigger until the pointer is
 * released. Start shows the drag hint and Update hides it on the first press. OnTriggerEnter stops
 * the spline follower and shows the release hint, and Update answers the next release by hiding it
 * and setting the follower moving again. Which hint is pending is read from whether its objects
 * are active, and both hints share _blackScreen.
 */
#include "game/shooter/Tutorial.h"

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/spline/Spline.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/RotateWheels.h"

namespace Vellicor {

namespace {
// Without a GameManager the level counts as 0, so the hints run.
int LevelIndex() {
    const GameManager* gm = GameManager::Instance.Get();
    return gm ? gm->getLevelIndex() : 0;
}
}  // namespace

void Tutorial::Fields(engine::FieldVisitor& v) {
    v("_blackScreen", _blackScreen);
    v("_movingHand", _movingHand);
    v("_movingHandRelease", _movingHandRelease);
    v("_dragToAimText", _dragToAimText);
    v("_releaseToFireText", _releaseToFireText);
}

void Tutorial::SetActive(const engine::Ref<engine::SceneObject>& o, bool active) {
    if (engine::SceneObject* object = o.Get()) object->SetActive(active);
}

bool Tutorial::IsShown(const engine::Ref<engine::SceneObject>& o) {
    const engine::SceneObject* object = o.Get();
    return object && object->ActiveInHierarchy();
}

void Tutorial::Start() {
    _levelIndex = LevelIndex();
    _rotateWheels = GetWorld().FindComponent<RotateWheels>();
    _playerTankFire = GetWorld().FindComponent<PlayerTankFire>();
    if (_levelIndex == 0) {
        SetActive(_blackScreen, true);
        SetActive(_movingHand, true);
        SetActive(_dragToAimText, true);
    }
}

void Tutorial::Update() {
    if (_levelIndex != 0) return;
    const engine::Input& input = GetWorld().GetInput();
    if (input.PointerDown() && IsShown(_movingHand)) {
        SetActive(_blackScreen, false);
        SetActive(_movingHand, false);
        SetActive(_dragToAimText, false);
    }
    if (input.PointerUp() && IsShown(_releaseToFireText)) {
        // The release is reported even if there is no follower to restart.
        if (PlayerTankFire* fire = _playerTankFire.Get()) fire->TutorialPassedByRelease();
        SetActive(_blackScreen, false);
        SetActive(_movingHandRelease, false);
        SetActive(_releaseToFireText, false);
        engine::SplineFollower* follower = _splineFollow.Get();
        // Movement and wheels restart together, and only if the follower is still halted.
        if (follower && !follower->follow) {
            follower->follow = true;
            if (RotateWheels* wheels = _rotateWheels.Get()) wheels->startRotation(true);
        }
    }
}

void Tutorial::OnTriggerEnter(engine::Collider& other) {
    // Other colliders return before _runOnce is set, so they do not use up the single stop.
    if (!other.Object().CompareTag("Player") || LevelIndex() != 0 || _runOnce) return;
    // Kept for Update, which restarts this same follower on release.
    _splineFollow = other.Object().GetComponent<engine::SplineFollower>();
    if (engine::SplineFollower* follower = _splineFollow.Get()) follower->follow = false;
    SetActive(_blackScreen, true);
    SetActive(_movingHandRelease, true);
    SetActive(_releaseToFireText, true);
    GameSounds::Play(Cue::DragHint);
    _runOnce = true;
    if (RotateWheels* wheels = _rotateWheels.Get()) wheels->startRotation(false);
}

}  // namespace Vellicor
