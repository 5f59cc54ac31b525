#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Template;
}

namespace Vellicor {

// A helicopter's rocket: a child of the tank that closes in on the tank's origin in 2 seconds.
class RocketScript : public engine::Behaviour {
    ENGINE_COMPONENT(RocketScript, "Vellicor::RocketScript")
  public:
    static constexpr float kFlightSeconds = 2;
    static constexpr float kDamage = 20;

    void Fields(engine::FieldVisitor& v) override;
    void OnTriggerEnter(engine::Collider& other) override;

    void setDestination(engine::SceneNode* _Finaldestination);
    engine::SceneNode* Destination() const { return _destination.Get(); }

  private:
    engine::Ref<engine::SceneNode> _destination;
    engine::Asset<engine::Template> _explosionEffect;
};

}  // namespace Vellicor
