#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Spline;
}

namespace Vellicor {

class FinishSection;

// Anchor on the root of a level template: what the rest of the game needs to find in the level.
class LevelManager : public engine::Behaviour {
    ENGINE_COMPONENT(LevelManager, "Vellicor::LevelManager")
  public:
    void Fields(engine::FieldVisitor& v) override;

    engine::Ref<engine::Spline> spline;
    engine::Ref<FinishSection> finishSection;
};

}  // namespace Vellicor
