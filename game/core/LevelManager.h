#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "game/core/LevelFinish.h"

namespace engine {
class Spline;
}

namespace Vellicor {

// Anchor on the root of a level template: what the rest of the game needs to find in the level.
class LevelManager : public engine::Behaviour {
    ENGINE_COMPONENT(LevelManager, "Vellicor::LevelManager")
  public:
    void Fields(engine::FieldVisitor& v) override;

    engine::Ref<engine::Spline> spline;
    engine::Ref<LevelFinish> finishSection;  // the level kind's own, where it has one
};

}  // namespace Vellicor
