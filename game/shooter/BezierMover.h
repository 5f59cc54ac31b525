#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

#include <vector>

namespace engine {
class ParticleEffect;
class Spline;
class SplineFollower;
}  // namespace engine

class DoorHinge;
class RotateWheels;

namespace Vellicor {

class Tutorial;

// The tank's driver: holds it until the first press, hands the follower from road spline to road
// spline, and at the end gate opens the doors, parks the camera and reports the win.
class BezierMover : public engine::Behaviour {
    ENGINE_COMPONENT(BezierMover, "Vellicor::BezierMover")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void setSpline(engine::Spline* spline);
    // The switch-off at the end of play; disableSpline also stops the tank.
    void DisableScripts(bool disableSpline);
    float getFollowSpeed() const { return _followSpeed; }

  private:
    engine::Routine StartSpeedLinesAfterTime();
    void ReachEndGate();

    engine::Ref<engine::SplineFollower> _follower;
    float _followSpeed = 70;
    engine::Ref<Tutorial> _tutorial;
    engine::Ref<DoorHinge> _doorHinge;
    engine::Ref<engine::SceneNode> _cameraTransform;
    engine::Ref<engine::SceneObject> _crossHair;
    engine::Ref<RotateWheels> _rotateWheels;
    engine::Ref<engine::ParticleEffect> _speedLines;
    std::vector<engine::Ref<engine::ParticleEffect>> _trackDust;  // kicked up while the tank drives
    engine::Ref<engine::SceneNode> _endLevelLookAt;
    engine::Ref<engine::SceneNode> _endLevelPosition;
};

}  // namespace Vellicor
