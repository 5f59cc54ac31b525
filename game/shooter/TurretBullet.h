#pragma once

#include "engine/core/Behaviour.h"

namespace Vellicor {

// A roof turret's bullet: 5 damage to the tank on contact.
class TurretBullet : public engine::Behaviour {
    ENGINE_COMPONENT(TurretBullet, "Vellicor::TurretBullet")
  public:
    static constexpr float kDamage = 5;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace Vellicor
