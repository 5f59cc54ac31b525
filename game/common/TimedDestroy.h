#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

// Removes its object a fixed time after it starts (game time): one-shot effects such as
// explosions clean up after themselves.
class TimedDestroy : public engine::Behaviour {
    ENGINE_COMPONENT(TimedDestroy, "Vellicor::TimedDestroy")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

  private:
    float _lifetime = 1;
};

}  // namespace Vellicor
