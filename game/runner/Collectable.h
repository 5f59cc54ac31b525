#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Types.h"
#include "game/runner/CollectableBase.h"

namespace engine {
class ParticleEffect;
class Renderer;
class TweenAnimation;
}  // namespace engine

namespace Vellicor {

// A pickup on the track: a gain (which also pays a coin) or a loss, shown by one of its models.
class Collectable : public CollectableBase {
    ENGINE_COMPONENT(Collectable, "Vellicor::Collectable")
  public:
    struct ItemFX {
        std::vector<engine::Ref<engine::Renderer>> ringRenderers;
        std::vector<engine::Ref<engine::ParticleEffect>> particleEffects;
        void Fields(engine::FieldVisitor& v);
    };

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    void ShowInteractionEffect();

    bool isPositive = true;
    bool canRotate = true;
    engine::Ref<engine::TweenAnimation> rotationTween;
    int32_t itemIndex = -1;

    // The model shown, or -1 before start-up.
    int ShownItem() const { return _shownItem; }

  private:
    std::vector<engine::Ref<engine::SceneObject>> _positiveItems;
    std::vector<engine::Ref<engine::SceneObject>> _negativeItems;
    ItemFX _fxObject;
    engine::Color _positiveFXColor = engine::Color::White();
    engine::Color _negativeFXColor = engine::Color::White();
    engine::Ref<engine::SceneObject> _interactionFX;

    int _shownItem = -1;
};

}  // namespace Vellicor
