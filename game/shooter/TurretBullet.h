#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Template;
}

namespace Vellicor {

// A roof turret's bullet: 5 damage to the tank on contact, and sparks where it struck.
class TurretBullet : public engine::Behaviour {
    ENGINE_COMPONENT(TurretBullet, "Vellicor::TurretBullet")
  public:
    static constexpr float kDamage = 5;
    void Fields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider& other) override;

  private:
    engine::Asset<engine::Template> _hitEffect;
};

}  // namespace Vellicor
