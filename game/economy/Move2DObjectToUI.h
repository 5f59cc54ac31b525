#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"
#include "engine/tween/Tween.h"

namespace Vellicor {

// An interface coin: bursts out around where it was spawned, then flies to the counter in its
// parent's local space and runs the arrival callback.
class Move2DObjectToUI : public engine::Behaviour {
    ENGINE_COMPONENT(Move2DObjectToUI, "Vellicor::Move2DObjectToUI")
  public:
    void Fields(engine::FieldVisitor& v) override;

    void SetTarget(const engine::Vec3& target, bool canBurst, std::function<void()> callback);

  private:
    void Animate(bool canBurst);
    void Arrive();

    float _burstSpeedMin = 0.3f;
    float _burstSpeedMax = 0.6f;
    float _moveSpeedMin = 0.3f;
    float _moveSpeedMax = 0.6f;
    engine::Vec3 _target{0, 0, 0};
    std::function<void()> _callback;
    engine::TweenId _flight{};
};

}  // namespace Vellicor
