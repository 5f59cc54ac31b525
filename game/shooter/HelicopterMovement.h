#pragma once

#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class SplineFollower;
class Template;
}  // namespace engine

namespace Vellicor {

// An attack helicopter: once down at attack height it keeps the tank's speed, launches a rocket
// every 2.5 seconds from alternate slots and changes lane 2 seconds after each launch.
class HelicopterMovement : public engine::Behaviour {
    ENGINE_COMPONENT(HelicopterMovement, "Vellicor::HelicopterMovement")
  public:
    static constexpr float kAttackHeight = 17;
    static constexpr double kLaunchDelay = 1;
    static constexpr double kLaneChangeDelay = 2;
    static constexpr float kBankDegrees = 10;
    static constexpr float kRestPitch = 27;
    static constexpr float kRestYaw = 180;

    HelicopterMovement();
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void stopShooting();
    bool CanShoot() const { return _canShoot; }
    float MoveTo() const { return _moveTo; }
    float FollowSpeed() const { return _followSpeed; }
    bool FiresRightNext() const { return _fireRightRocket; }
    engine::SceneObject* LastRocket() const { return _rocketObject.Get(); }

    // The lane after `current`: drawn from the first three options until it differs (at most a
    // bounded number of draws, so options that are all the same cannot hang the frame).
    static float ChooseLane(const std::vector<float>& options, float current);

  private:
    engine::Routine LaunchAfter(double delay);
    engine::Routine ChangeLaneLater();
    void Launch();
    void ChangeLane();

    engine::Ref<engine::SceneNode> _rocketPosition1;
    engine::Ref<engine::SceneNode> _rocketPosition2;
    engine::Asset<engine::Template> _rocketTemplate;
    std::vector<engine::Ref<engine::SceneNode>> _helicopterChildren;
    engine::Ref<engine::SceneNode> _tankTransform;
    engine::Ref<engine::SceneObject> _rocketObject;
    engine::VoiceId _rotorVoice = 0;
    float _fireTimeout = 2.5f;
    double _timeToNextRocketShot = 0;
    bool _fireRightRocket = false;
    engine::Ref<engine::SplineFollower> _follower;
    float _followSpeed = 0;
    bool _doOnce = false;
    bool _canShoot = true;
    engine::Ref<engine::SceneObject> _windEffect;
    std::vector<float> _movementOptions{-4, 0, 4};
    float _moveTo = 0;
    float _tankFollowSpeed = 0;
    float _prevMoveTo = 0;
};

}  // namespace Vellicor
