#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace engine {
class Image;
class Renderer;
}  // namespace engine

namespace Vellicor {

// Scrolls a texture slot's offset on the material of the image and/or renderer beside it.
class ScrollingUVs : public engine::Behaviour {
    ENGINE_COMPONENT(ScrollingUVs, "Vellicor::ScrollingUVs")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void LateUpdate() override;

    engine::Vec2 Offset() const { return _uvOffset; }

  private:
    engine::Vec2 _uvAnimationRate{1, 0};
    std::string _textureName = "_MainTex";
    engine::Vec2 _uvOffset{0, 0};
    engine::Ref<engine::Image> _imageRenderer;
    engine::Ref<engine::Renderer> _meshRenderer;
};

}  // namespace Vellicor
