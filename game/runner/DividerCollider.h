#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

class DividerManager;

// On a divider or ramp trigger: the lateral limits from here on, and a ramp's height.
class DividerCollider : public engine::Behaviour {
    ENGINE_COMPONENT(DividerCollider, "Vellicor::DividerCollider")
  public:
    void Fields(engine::FieldVisitor& v) override;

    engine::Ref<DividerManager> manager;
    float leftLimit = 0;
    float rightLimit = 0;
    float height = 0;
};

}  // namespace Vellicor
