#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Leans a motorbike prop's body into the turns it takes: the body rolls towards the inside of
// the curve by the prop's yaw rate, and rights itself on the straight.
class BikeTurning : public engine::Behaviour {
    ENGINE_COMPONENT(BikeTurning, "BikeTurning")
  public:
    static constexpr float kMaxLean = 30;
    static constexpr float kLeanPerDegreePerSecond = 0.35f;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    float Lean() const { return _lean; }

  private:
    engine::Ref<engine::SceneNode> _bikeTransform;
    float _lastYaw = 0;
    float _lean = 0;
};
