#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Material;
class Renderer;
class Template;
}  // namespace engine

namespace Vellicor {

// Switches the runner's parts and materials to the look of a power stage; spins the model when
// it grows. A burst (the upgrade or downgrade effect, if set) plays round the runner at each
// change.
class TransformationHandler : public engine::Behaviour {
    ENGINE_COMPONENT(TransformationHandler, "Vellicor::TransformationHandler")
  public:
    static constexpr float kSpinSeconds = 0.5f;
    static constexpr double kStageEffectSeconds = 1.5;

    struct MaterialChange {
        engine::Ref<engine::Renderer> renderer;
        std::vector<engine::Asset<engine::Material>> materials;
        void Fields(engine::FieldVisitor& v);
    };
    struct UpgradeType {
        // Gates both object lists: when false, deactivateModels is ignored as well.
        bool activateModel = false;
        std::vector<engine::Ref<engine::SceneObject>> activateModels;
        std::vector<engine::Ref<engine::SceneObject>> deactivateModels;
        // When false, changeMaterials is ignored even if it has entries.
        bool changeMaterial = false;
        std::vector<MaterialChange> changeMaterials;
        std::vector<engine::Ref<engine::SceneNode>> upgradePoints;
        std::vector<engine::Ref<engine::SceneNode>> downgradePoints;
        void Fields(engine::FieldVisitor& v);
    };

    void Fields(engine::FieldVisitor& v) override;
    void ShowTransformation(int currentStage, bool isEvolving);

    const std::vector<UpgradeType>& UpgradeList() const { return _upgradeList; }

  private:
    void SpawnStageEffect(const engine::Asset<engine::Template>& effect);

    std::vector<UpgradeType> _upgradeList;
    engine::Asset<engine::Template> _upgradeFXTemplate;
    engine::Asset<engine::Template> _downgradeFXTemplate;
};

}  // namespace Vellicor
