#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Keeps an interface element rocking from side to side: a swing of 3 or 4 degrees every half
// second of game time, alternating sides, the first one second after start.
class UIControls : public engine::Behaviour {
    ENGINE_COMPONENT(UIControls, "UIControls")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

  private:
    void Swing();

    double _moveAfterTime = 0;
    float _randomMovement = 0;
    int32_t _positiveSwitch = 0;
};
