/*
 * Applies one entry of the upgrade list to the scene: it toggles model objects, swaps renderer
 * materials and, for a growing runner, starts a spin tween. The entries come in through the Fields
 * methods, which nest from the handler to its stages to their material changes. ShowTransformation
 * only reads them, so showing a stage again applies the same settings.
 */
#include "game/runner/TransformationHandler.h"

#include "engine/core/SceneObject.h"
#include "engine/data/Template.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/Renderers.h"

namespace Vellicor {

void TransformationHandler::MaterialChange::Fields(engine::FieldVisitor& v) {
    v("renderer", renderer);
    v("materials", materials);
}

void TransformationHandler::UpgradeType::Fields(engine::FieldVisitor& v) {
    v("activateModel", activateModel);
    v("activateModels", activateModels);
    v("deactivateModels", deactivateModels);
    v("changeMaterial", changeMaterial);
    v("changeMaterials", changeMaterials);
    v("upgradePoints", upgradePoints);
    v("downgradePoints", downgradePoints);
}

void TransformationHandler::Fields(engine::FieldVisitor& v) {
    v("_upgradeList", _upgradeList);
    v("_upgradeFXTemplate", _upgradeFXTemplate);
    v("_downgradeFXTemplate", _downgradeFXTemplate);
}

void TransformationHandler::ShowTransformation(int currentStage, bool isEvolving) {
    // A stage without an entry leaves the present look as it is, and no spin starts either.
    if (currentStage < 0 || currentStage >= static_cast<int>(_upgradeList.size())) return;
    const UpgradeType& e = _upgradeList[static_cast<size_t>(currentStage)];
    if (e.activateModel) {
        for (const auto& o : e.activateModels)
            if (engine::SceneObject* obj = o.Get()) obj->SetActive(true);
        // Deactivation runs second, so an object named in both lists ends up inactive.
        for (const auto& o : e.deactivateModels)
            if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
    }
    if (e.changeMaterial)
        for (const MaterialChange& change : e.changeMaterials)
            if (engine::Renderer* r = change.renderer.Get()) r->SetSharedMaterials(change.materials);
    // The flag decides only the spin; a step down still switches models and materials above.
    if (isEvolving) {
        const engine::Vec3 turn = Node().LocalEulerAngles() + engine::Vec3(0, 360, 0);
        engine::TweenLocalRotate(Node(), turn, kSpinSeconds, engine::RotateMode::FastBeyond360)
            .SetRelative(true);
    }
}

}  // namespace Vellicor
