#pragma once
// Draws the interface over the 3D view, in screen pixels: root overlay canvases by sorting
// order, each in hierarchy order, with canvas group alpha multiplied down the tree.

#include "engine/gfx/Internal.h"
#include "engine/render/Interface.h"

namespace engine {
class Image;
class SceneObject;
class TextLabel;
class World;
}  // namespace engine

namespace engine::gfx {

struct PaintContext {
    FlatBatch& batch;
    TextureCache& textures;
    GlyphAtlas& glyphs;
};

class InterfacePainter {
  public:
    void Paint(World& world, const PaintContext& context);

  private:
    void PaintObject(SceneObject& object, float alpha, float unit, const PaintContext& context);
    void PaintImage(const Image& image, float alpha, const PaintContext& context);
    void PaintText(const TextLabel& label, float alpha, const PaintContext& context);
};

// The outline of a radial fill: the part of `rect` swept from `startDegrees` through
// `sweepDegrees` (negative: clockwise) around `centre`, as a fan of points (centre first).
std::vector<Vec2> RadialFan(const Rect& rect, const Vec2& centre, float startDegrees, float sweepDegrees);

}  // namespace engine::gfx
