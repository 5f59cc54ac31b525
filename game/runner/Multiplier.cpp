#include "game/runner/Multiplier.h"

#include <algorithm>

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "game/common/GameSounds.h"
#include "game/runner/FinishSection.h"

namespace Vellicor {

Multiplier::Multiplier() {
    RegisterInvokable("ResetHasSpawnedDustFlag", [this] { ResetHasSpawnedDustFlag(); });
}

void Multiplier::Fields(engine::FieldVisitor& v) {
    v("isUsed", isUsed);
    v("value", value);
    v("model", model);
    v("multiplierText", multiplierText);
    v("multiplierRenderer", multiplierRenderer);
}

void Multiplier::InitMultiplier(FinishSection* finish, int index,
                                std::shared_ptr<engine::Material> material) {
    _finish = finish;
    value = index;
    if (engine::TextLabel* label = multiplierText.Get()) {
        std::string text = "x";
        text += std::to_string(index);
        label->SetText(std::move(text));
    }
    _activeMaterial = std::move(material);
}

void Multiplier::ActivateMultiplier() {
    // Higher blocks ring higher.
    GameSounds::Play(Cue::ScoreBlock, 1 + 0.06f * static_cast<float>(std::max(value - 1, 0)));
    if (engine::Renderer* r = multiplierRenderer.Get()) r->SetSharedMaterial(_activeMaterial);
    if (engine::SceneNode* m = model.Get()) {
        engine::TweenScale(*m, engine::Vec3(1.1f, 1, 1), 0.1f).SetEase(engine::Ease::Linear);
        engine::TweenScale(*m, engine::Vec3(1, 1, 1), 0.1f).SetDelay(0.1f).SetEase(engine::Ease::Linear);
    }
}

void Multiplier::OnCollisionEnter(const engine::Collision& collision) {
    if (_hasSpawnedDust) return;
    if (collision.Object().Layer() != engine::Layers::NameToLayer("Multiplier")) return;
    FinishSection* finish = _finish.Get();
    if (!finish || !finish->dustPoofVFX) return;
    const engine::Vec3 at = collision.contacts.empty() ? Node().Position() : collision.contacts.front().point;
    engine::SceneObject* dust = GetWorld().Instantiate(*finish->dustPoofVFX, at, engine::Quat(1, 0, 0, 0));
    if (dust) GetWorld().Destroy(*dust, 2.0);
    GameSounds::PlayAt(Cue::BossHit, at, 0.6f);
    _hasSpawnedDust = true;
    Invoke("ResetHasSpawnedDustFlag", kDustSeconds);
}

}  // namespace Vellicor
