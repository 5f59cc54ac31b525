#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Material;
class Renderer;
class Template;
class TextLabel;
}  // namespace engine

namespace Vellicor {

class FinishSection;

// One score block behind the boss: "xN" on its face, lit with a pop once the boss touches it.
class Multiplier : public engine::Behaviour {
    ENGINE_COMPONENT(Multiplier, "Vellicor::Multiplier")
  public:
    static constexpr double kDustSeconds = 0.1;
    // The cells of the face glyphs' texture (Textures/Numbers), left to right.
    static constexpr std::string_view kGlyphs = "0123456789x";
    // The pop: the model's rest scale times this, and back.
    static constexpr float kPopGrowSeconds = 0.08f;
    static constexpr float kPopSettleSeconds = 0.22f;
    static constexpr double kPopVFXSeconds = 2.0;

    Multiplier();
    void Fields(engine::FieldVisitor& v) override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    void InitMultiplier(FinishSection* finish, int index, std::shared_ptr<engine::Material> material);
    void ActivateMultiplier();
    void ResetHasSpawnedDustFlag() { _hasSpawnedDust = false; }

    bool isUsed = false;
    int32_t value = 0;
    engine::Ref<engine::SceneNode> model;
    engine::Ref<engine::TextLabel> multiplierText;
    engine::Ref<engine::Renderer> multiplierRenderer;
    // Quads on the block's face, one character of "xN" each (left to right); the ones the
    // number does not need are switched off.
    std::vector<engine::Ref<engine::Renderer>> faceGlyphs;
    float glyphAdvance = 1;  // from one glyph's centre to the next, along the parent's x
    engine::Vec3 popScale{1.05f, 1.6f, 1.05f};
    engine::Asset<engine::Template> popVFX;  // sprites thrown up as the block lights; optional

    // "x" and the value, as the face shows it.
    const std::string& FaceText() const { return _faceText; }

    bool HasSpawnedDust() const { return _hasSpawnedDust; }
    const std::shared_ptr<engine::Material>& ActiveMaterial() const { return _activeMaterial; }

  private:
    void LayOutFace();

    std::string _faceText;
    engine::Vec3 _restScale{1, 1, 1};
    std::shared_ptr<engine::Material> _activeMaterial;
    bool _hasSpawnedDust = false;
    // Source of the dust template; while it is empty, collisions raise no dust.
    engine::Ref<FinishSection> _finish;
};

}  // namespace Vellicor
