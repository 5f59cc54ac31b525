/*
 * Gives the runner the look of a power stage. ShowTransformation plays the burst, then applies the
 * stage's entry in _upgradeList to models and materials, and adds a spin when growing.
 */
#include "game/runner/TransformationHandler.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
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

// The entry is that of the stage being entered, from either side: entry 1 serves both growth from
// 0 and a fall from 2, so its lists must undo the looks of both neighbours.
void TransformationHandler::ShowTransformation(int currentStage, bool isEvolving) {
    SpawnStageEffect(isEvolving ? _upgradeFXTemplate : _downgradeFXTemplate);
    // Checked after the burst, so a stage without an entry still gets its effect.
    if (currentStage < 0 || currentStage >= static_cast<int>(_upgradeList.size())) return;
    const UpgradeType& e = _upgradeList[static_cast<size_t>(currentStage)];
    if (e.activateModel) {
        for (const auto& o : e.activateModels)
            if (engine::SceneObject* obj = o.Get()) obj->SetActive(true);
        // Runs second, so an object in both lists ends up hidden.
        for (const auto& o : e.deactivateModels)
            if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
    }
    if (e.changeMaterial)
        for (const MaterialChange& change : e.changeMaterials)
            if (engine::Renderer* r = change.renderer.Get()) r->SetSharedMaterials(change.materials);
    if (isEvolving) {
        const engine::Vec3 turn = Node().LocalEulerAngles() + engine::Vec3(0, 360, 0);
        // By the shortest way a full turn would be no movement at all; this mode lets it play out.
        engine::TweenLocalRotate(Node(), turn, kSpinSeconds, engine::RotateMode::FastBeyond360)
            .SetRelative(true);
    }
}

}  // namespace Vellicor

namespace Vellicor {

void TransformationHandler::SpawnStageEffect(const engine::Asset<engine::Template>& effect) {
    // An effect is optional for each direction.
    if (!effect) return;
    // On the node above the spinning one: the burst runs along with the runner and does not
    // turn with the spin.
    engine::SceneNode* parent = Node().Parent() ? Node().Parent() : &Node();
    engine::SceneObject* fx = GetWorld().Instantiate(*effect, parent);
    if (!fx) return;
    fx->Node().SetLocalPosition(engine::Vec3(0));
    // Outlives the half-second spin, then clears itself so bursts do not pile up.
    GetWorld().Destroy(*fx, kStageEffectSeconds);
}

}  // namespace Vellicor
