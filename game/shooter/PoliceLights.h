#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Blinks the two lights of a light bar every half second, the right one half a second behind.
class PoliceLights : public engine::Behaviour {
    ENGINE_COMPONENT(PoliceLights, "PoliceLights")
  public:
    static constexpr double kBlinkSeconds = 0.5;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

  private:
    static void Toggle(const engine::Ref<engine::SceneObject>& light);

    engine::Ref<engine::SceneObject> _leftLight;
    engine::Ref<engine::SceneObject> _rightLight;
    double _timeElapsed = 0;
    double _timeElapsed2 = 0;
};
