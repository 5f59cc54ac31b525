#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

// Anything on the track that carries a power change (pickups, carpets).
class CollectableBase : public engine::Behaviour {
    ENGINE_COMPONENT(CollectableBase, "Vellicor::CollectableBase")
  public:
    void Fields(engine::FieldVisitor& v) override { v("powerModifier", powerModifier); }

    float powerModifier = 0;
};

}  // namespace Vellicor
