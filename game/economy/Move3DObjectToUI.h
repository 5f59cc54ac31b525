#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"
#include "engine/tween/Tween.h"

namespace engine {
class Camera;
}

namespace Vellicor {

// A world coin: bursts out (on the real clock) where it was spawned, then homes in on the
// world point the camera sees behind a screen point, and runs the arrival callback once there.
class Move3DObjectToUI : public engine::Behaviour {
    ENGINE_COMPONENT(Move3DObjectToUI, "Vellicor::Move3DObjectToUI")
  public:
    static constexpr float kTargetDepth = 50.0f;
    static constexpr float kArrivalDistance = 0.5f;

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    // target: a screen point (x, y in pixels).
    void SetTarget(const engine::Vec3& target, bool canBurst, std::function<void()> callback);
    bool IsHoming() const { return _moveTowardsTarget; }

  private:
    void Burst();

    float _speed = 50.0f;
    engine::Vec3 _target{0, 0, 0};
    engine::Vec3 _targetPosition{0, 0, 0};
    std::function<void()> _callback;
    engine::Ref<engine::Camera> _cam;
    bool _moveTowardsTarget = false;
    engine::TweenId _burst{};
    bool _warnedNoCamera = false;
};

}  // namespace Vellicor
