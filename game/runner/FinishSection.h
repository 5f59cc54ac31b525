#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "game/core/LevelFinish.h"

namespace engine {
class Material;
class Template;
}  // namespace engine

namespace Vellicor {

class EnemyController;
class Multiplier;

// The end of a runner track: the boss, where the runner runs and dashes to, and the row of
// score blocks it builds at start-up.
class FinishSection : public LevelFinish {
    ENGINE_COMPONENT(FinishSection, "Vellicor::FinishSection")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    engine::Ref<engine::SceneNode> playerRunTarget;
    engine::Ref<engine::SceneNode> playerAttackTarget;
    engine::Ref<EnemyController> enemy;
    engine::Asset<engine::Template> dustPoofVFX;

    const std::vector<engine::Ref<Multiplier>>& Blocks() const { return _blocks; }

  private:
    engine::Asset<engine::Template> _multiplierTemplate;
    engine::Ref<engine::SceneNode> _multiplierParent;
    int32_t _multiplierCount = 0;
    float _multiplierOffset = 0;
    std::vector<engine::Asset<engine::Material>> _multiplierMats;

    std::vector<engine::Ref<Multiplier>> _blocks;
};

}  // namespace Vellicor
