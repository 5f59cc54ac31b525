#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Spins a rotor by a fixed angle every frame.
class HelicopterRotate : public engine::Behaviour {
    ENGINE_COMPONENT(HelicopterRotate, "HelicopterRotate")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Update() override;

  private:
    engine::Vec3 _helicopterRotation{0, 0, 0};
};
