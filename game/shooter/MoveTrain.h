#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Drives a train prop steadily, for ever, in game time.
class MoveTrain : public engine::Behaviour {
    ENGINE_COMPONENT(MoveTrain, "MoveTrain")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Update() override;

  private:
    float _speed = 35;
};
