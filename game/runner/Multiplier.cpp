/*
 * Runs one score block: its face number, its pop when the boss touches it, and dust on collisions.
 * InitMultiplier has to come first, because it stores the finish section, face text, rest scale
 * and material that the other methods read. ActivateMultiplier then swaps the material and plays
 * the pop, while OnCollisionEnter takes its dust template from the finish section and limits
 * itself with a flag that a delayed call by name clears.
 */
#include "game/runner/Multiplier.h"

#include <algorithm>

#include <string>

#include "engine/core/Log.h"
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
    v("faceGlyphs", faceGlyphs);
    v("glyphAdvance", glyphAdvance);
    v("popScale", popScale);
    v("popVFX", popVFX);
}

void Multiplier::InitMultiplier(FinishSection* finish, int index,
                                std::shared_ptr<engine::Material> material) {
    _finish = finish;
    value = index;
    std::string text = "x";
    text += std::to_string(index);
    // Set before LayOutFace, which reads the text from this member.
    _faceText = std::move(text);
    if (engine::TextLabel* label = multiplierText.Get()) label->SetText(_faceText);
    LayOutFace();
    // Taken while the model is at rest; each pop starts from this scale and returns to it.
    if (engine::SceneNode* m = model.Get()) _restScale = m->LocalScale();
    _activeMaterial = std::move(material);
}

// Spreads the text over the glyph renderers, one character each, and hides the spare ones. The
// texture is read as one row of equal cells in the order of kGlyphs.
void Multiplier::LayOutFace() {
    if (faceGlyphs.empty()) return;
    std::string_view shown = _faceText;
    if (shown.size() > faceGlyphs.size()) {
        // A cut number would show the wrong value: the face stays bare.
        engine::Log::Warning(MessagePrefix() + "\"" + _faceText + "\" needs " + std::to_string(shown.size()) +
                             " face glyphs, the block has " + std::to_string(faceGlyphs.size()) +
                             "; its face shows no number");
        shown = {};
    }
    const float cells = static_cast<float>(kGlyphs.size());
    // Centres the text on x = 0: "x12" has middle 1, so its glyphs sit at -1, 0 and 1 advances;
    // "x5" has 0.5 and sits at -0.5 and 0.5.
    const float middle = 0.5f * (static_cast<float>(shown.size()) - 1);
    for (size_t i = 0; i < faceGlyphs.size(); ++i) {
        engine::Renderer* glyph = faceGlyphs[i].Get();
        if (!glyph) continue;
        // Slots past the end of the text and characters missing from kGlyphs both give npos, which
        // hides the glyph.
        const size_t cell = i < shown.size() ? kGlyphs.find(shown[i]) : std::string_view::npos;
        glyph->Object().SetActive(cell != std::string_view::npos);
        if (cell == std::string_view::npos) continue;
        // The glyph's own material copy looks at its cell of the shared texture.
        const std::shared_ptr<engine::Material> m = glyph->GetMaterial();
        // With four cells, for example, the scale would be 0.25 and cell 2 would start at offset
        // 0.5.
        m->SetTextureScale(engine::Material::kMainTexture, engine::Vec2(1 / cells, 1));
        m->SetTextureOffset(engine::Material::kMainTexture,
                            engine::Vec2(static_cast<float>(cell) / cells, 0));
        engine::SceneNode& n = glyph->Node();
        engine::Vec3 p = n.LocalPosition();
        p.x = (static_cast<float>(i) - middle) * glyphAdvance;
        n.SetLocalPosition(p);
    }
}

// The second argument of Play is 1 for values up to 1, 1.06 for 2 and 1.3 for 6.
void Multiplier::ActivateMultiplier() {
    // Higher blocks ring higher.
    GameSounds::Play(Cue::ScoreBlock, 1 + 0.06f * static_cast<float>(std::max(value - 1, 0)));
    if (engine::Renderer* r = multiplierRenderer.Get()) r->SetSharedMaterial(_activeMaterial);
    if (engine::SceneNode* m = model.Get()) {
        // Relative to the model's own scale: a flat slab stays a slab.
        engine::KillTweens(*m);
        // A pop cut short leaves the model at some in-between scale, so it is put back before
        // growing again.
        m->SetLocalScale(_restScale);
        engine::TweenScale(*m, _restScale * popScale, kPopGrowSeconds).SetEase(engine::Ease::OutQuad);
        // Waits out the growth, so the two scale tweens run in turn instead of both driving the
        // scale at once.
        engine::TweenScale(*m, _restScale, kPopSettleSeconds)
            .SetDelay(kPopGrowSeconds)
            .SetEase(engine::Ease::OutBack);
    }
    if (popVFX) {
        // A block without a model pops at its own node.
        const engine::SceneNode* at = model.Get() ? model.Get() : &Node();
        if (engine::SceneObject* fx =
                GetWorld().Instantiate(*popVFX, at->Position(), engine::Quat(1, 0, 0, 0)))
            GetWorld().Destroy(*fx, kPopVFXSeconds);
    }
}

void Multiplier::OnCollisionEnter(const engine::Collision& collision) {
    if (_hasSpawnedDust) return;
    if (collision.Object().Layer() != engine::Layers::NameToLayer("Multiplier")) return;
    FinishSection* finish = _finish.Get();
    if (!finish || !finish->dustPoofVFX) return;
    // Dust appears at the first contact point, or at the block itself when the collision lists
    // none.
    const engine::Vec3 at = collision.contacts.empty() ? Node().Position() : collision.contacts.front().point;
    engine::SceneObject* dust = GetWorld().Instantiate(*finish->dustPoofVFX, at, engine::Quat(1, 0, 0, 0));
    if (dust) GetWorld().Destroy(*dust, 2.0);
    GameSounds::PlayAt(Cue::BossHit, at, 0.6f);
    // Set only after the checks above, so a collision that returned early does not use up the
    // pause.
    _hasSpawnedDust = true;
    Invoke("ResetHasSpawnedDustFlag", kDustSeconds);
}

}  // namespace Vellicor
