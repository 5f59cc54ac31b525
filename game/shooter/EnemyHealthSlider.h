#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/render/Interface.h"

namespace engine {
class Slider;
}

// The shared enemy health bar on the interface; every vehicle reports to its slider.
class EnemyHealthSlider : public engine::Behaviour {
    ENGINE_COMPONENT(EnemyHealthSlider, "EnemyHealthSlider")
  public:
    void Fields(engine::FieldVisitor& v) override;
    engine::Slider* getEnemySlider() const { return _enemySlider.Get(); }

  private:
    engine::Ref<engine::Slider> _enemySlider;
};
