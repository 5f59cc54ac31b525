/*
 * Holds the limits and the state that one drag shares between frames. The turn builds up across
 * drags, while the crosshair offset is taken anew at each press. The slow-motion flag and
 * countdown live side by side: the flag lets a press start the effect, and the countdown ends it.
 */
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Camera;
}

namespace Vellicor {

// Dragging yaws the turret and slides the crosshair up and down; every press after the first
// slows the game to half speed for up to 2 real seconds.
class TankTurretMovement : public engine::Behaviour {
    ENGINE_COMPONENT(TankTurretMovement, "Vellicor::TankTurretMovement")
  public:
    // Limits the accumulated input before rotateBy scales it: with rotateBy at 2 the yaw stays
    // within -28 to 28.
    static constexpr float kMaxTurn = 14;
    static constexpr float kSlowMotionScale = 0.5f;
    static constexpr float kSlowMotionSeconds = 2;

    TankTurretMovement();
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void disableCrosshair();
    void DoLevelEndMovement() {}

    engine::Vec2 Turn() const { return _turn; }
    engine::SceneNode* TurretNode() const { return _turretTransform.Get(); }
    engine::SceneNode* CrosshairTop() const { return _crosshairTop.Get(); }
    engine::SceneNode* CrosshairBottom() const { return _crosshairBottom.Get(); }
    float SlowMotionTimeout() const { return _slowmotionTimeout; }
    bool SlowMotionEnabled() const { return _enableSlowMo; }

  private:
    void Aim();

    engine::Ref<engine::SceneNode> _turretTransform;

  public:
    // At the default 0 the turret stays at yaw 0 however far the player drags.
    float rotateBy = 0;
    float rotateTopBy = 1;

  private:
    engine::Ref<engine::SceneObject> _crosshair;
    engine::Ref<engine::SceneNode> _crosshairTop;
    engine::Ref<engine::SceneNode> _crosshairBottom;
    engine::Ref<engine::Camera> _camera;
    engine::Vec2 _turn{0, 0};
    engine::Vec3 _startPosition{0};
    engine::Vec3 _currentPosition{0};

  public:
    float verticalPos = 0;

  private:
    float _lastMousePos = 0;
    float _crosshairYOffset = 0;
    double _timeout = 0;
    engine::RoutineId _slowmowRoutine;
    // False until the first press has been handled, which is why that press does not slow the
    // game.
    bool _enableSlowMo = false;
    float _slowmotionTimeout = 0;
    bool _isInSlowMo = false;
};

}  // namespace Vellicor
