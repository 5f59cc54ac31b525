/*
 * Turns pointer input into turret yaw, crosshair height and slow motion. Update handles a press
 * first, so the offset it records is ready when Aim runs in the same frame. A release or an
 * expired countdown asks for normal speed again.
 */
#include "game/shooter/TankTurretMovement.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "game/common/Utils.h"

namespace Vellicor {

TankTurretMovement::TankTurretMovement() {
    RegisterInvokable("disableCrosshair", [this] { disableCrosshair(); });
}

void TankTurretMovement::Fields(engine::FieldVisitor& v) {
    v("_turretTransform", _turretTransform);
    v("rotateBy", rotateBy);
    v("rotateTopBy", rotateTopBy);
    v("_crosshair", _crosshair);
    v("_crosshairTop", _crosshairTop);
    v("_crosshairBottom", _crosshairBottom);
}

void TankTurretMovement::Start() {
    _camera = engine::Camera::Main(GetWorld());
    _timeout = GetWorld().GetClock().time;
}

void TankTurretMovement::disableCrosshair() {
    if (engine::SceneObject* crosshair = _crosshair.Get()) crosshair->SetActive(false);
}

void TankTurretMovement::Update() {
    engine::World& world = GetWorld();
    const engine::Input& input = world.GetInput();
    if (input.PointerDown()) {
        // Keeps the gap between crosshair and pointer, so the crosshair does not jump to the
        // finger. With the crosshair at 500 and the press at 300 the offset is 200, and dragging
        // to 320 gives 520.
        if (const engine::SceneObject* crosshair = _crosshair.Get())
            _crosshairYOffset = crosshair->Node().Position().y - input.PointerPosition().y;
        if (_enableSlowMo) {
            engine::Log::Info("changed timescale to 0.3");
            Utils::ChangeTimeScale(kSlowMotionScale, 0, 0);
            _slowmotionTimeout = kSlowMotionSeconds;
        }
        _enableSlowMo = true;
    }
    if (input.PointerHeld()) Aim();
    if (input.PointerUp()) Utils::ChangeTimeScale(1, 0, 0);
    // Unscaled time makes the countdown run in real seconds; scaled time would stretch it while
    // the game is slowed.
    _slowmotionTimeout -= world.GetClock().unscaledDeltaTime;
    // Runs on every frame once the countdown is spent, not just when it ends.
    if (_slowmotionTimeout <= 0) Utils::ChangeTimeScale(1, 0, 0);
}

void TankTurretMovement::Aim() {
    const engine::Input& input = GetWorld().GetInput();
    _turn.x = std::clamp(_turn.x + input.GetAxis("Mouse X"), -kMaxTurn, kMaxTurn);
    if (engine::SceneNode* turret = _turretTransform.Get())
        turret->SetLocalRotation(engine::EulerToQuat({0, _turn.x * rotateBy, 0}));

    engine::SceneObject* crosshair = _crosshair.Get();
    const engine::SceneNode* top = _crosshairTop.Get();
    const engine::SceneNode* bottom = _crosshairBottom.Get();
    if (!crosshair || !top || !bottom) return;
    const float c = input.PointerPosition().y + _crosshairYOffset;
    // A height outside the markers is ignored, not clamped: the crosshair stays at its last
    // accepted position.
    if (c > bottom->Position().y && c < top->Position().y) {
        engine::SceneNode& node = crosshair->Node();
        node.SetPosition({node.Position().x, c, 0});
    }
}

}  // namespace Vellicor
