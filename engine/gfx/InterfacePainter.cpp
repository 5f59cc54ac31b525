/*
 * Turns the interface's object trees into flat triangles appended to the context's FlatBatch, in
 * pixels with y up. Paint starts one recursive walk per canvas; a visit gives the object's images,
 * text and particles the alpha gathered so far, then goes on to the children. The batch draws in
 * recorded order, so what is recorded later lies over what came before. It also keeps the texture
 * and mode last given to Use, so the painters call Use before they add corners. The batch's Begin
 * must come before Paint and its Draw after, since Begin drops whatever was recorded.
 */
#include "engine/gfx/InterfacePainter.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <string>

#include "engine/core/World.h"
#include "engine/render/Effects.h"
#include "engine/render/Font.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"

namespace engine::gfx {

namespace {

// Particles on the interface move in world units of this many reference pixels.
constexpr float kInterfaceUnit = 100.0f;
// In world units per second squared, so DrawParticles scales it by the canvas's unit: at 100
// pixels per unit a particle is pulled down 0.5 * 8 * 100 = 400 pixels in its first second.
constexpr float kInterfaceGravity = 8.0f;

// Multiplies channel by channel, so a white material changes nothing and a null one is skipped.
// Text passes null with its own final alpha to fade shadows and inline sprites along with the
// letters.
Color Tint(Color c, const std::shared_ptr<Material>& material, float alpha) {
    if (material) {
        const Color m = material->GetColor();
        c = Color(c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a);
    }
    c.a *= alpha;
    return c;
}

// A point of the rectangle to its texture coordinate, through the material's offset and scale.
struct UvMap {
    // The rectangle that the whole texture spans, which may be larger than the part being drawn.
    Rect rect;
    Vec2 offset{0, 0}, scale{1, 1};
    Vec2 operator()(const Vec2& p) const {
        const Vec2 size = rect.Size();
        // The floor on the size avoids a division by zero for a flat rectangle. With x from 100 to
        // 300, a point at 150 gives 0.25; a scale of 2 and an offset of 0.5 make that 1.0.
        const Vec2 t((p.x - rect.min.x) / std::max(size.x, 1e-6f),
                     (p.y - rect.min.y) / std::max(size.y, 1e-6f));
        return t * scale + offset;
    }
};

// The shape and the mapping are separate so that a partly filled image shows a cut-off piece of
// its texture instead of the whole texture squeezed into less room.
void Rectangle(FlatBatch& batch, const Rect& r, const UvMap& uv, const Color& c) {
    const Vec3 corners[4] = {
        {r.min.x, r.min.y, 0}, {r.max.x, r.min.y, 0}, {r.max.x, r.max.y, 0}, {r.min.x, r.max.y, 0}};
    const Vec2 uvs[4] = {uv({r.min.x, r.min.y}), uv({r.max.x, r.min.y}), uv({r.max.x, r.max.y}),
                         uv({r.min.x, r.max.y})};
    batch.Quad(corners, uvs, c);
}

// A sprite drawn in nine parts: its corners (the outer thirds of the image) keep their shape at
// 30 % of the rectangle's shorter side, the edges and the middle stretch between them.
void Sliced(FlatBatch& batch, const Rect& r, const Color& c) {
    const Vec2 size = r.Size();
    // Two corners take at most 60 % of either side, so the inner lines cannot cross. A 200 x 60
    // rectangle gets corners of 18, with columns at 0, 18, 182 and 200 from its left.
    const float corner = 0.3f * std::min(size.x, size.y);
    const float xs[4] = {r.min.x, r.min.x + corner, r.max.x - corner, r.max.x};
    const float ys[4] = {r.min.y, r.min.y + corner, r.max.y - corner, r.max.y};
    const float thirds[4] = {0, 1.0f / 3, 2.0f / 3, 1};
    const float* us = thirds;
    const float* vs = thirds;  // loaded bottom row first, as the rectangle's y runs
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const Vec3 corners[4] = {
                {xs[i], ys[j], 0}, {xs[i + 1], ys[j], 0}, {xs[i + 1], ys[j + 1], 0}, {xs[i], ys[j + 1], 0}};
            const Vec2 uvs[4] = {
                {us[i], vs[j]}, {us[i + 1], vs[j]}, {us[i + 1], vs[j + 1]}, {us[i], vs[j + 1]}};
            batch.Quad(corners, uvs, c);
        }
}

// Where a ray from inside the rectangle leaves it.
Vec2 Exit(const Rect& r, const Vec2& from, const Vec2& direction) {
    // The nearest side ahead wins. Directions almost parallel to a side skip it: for a start on
    // the bottom edge heading along it, the sine of 180 degrees comes out as a tiny negative
    // number, and dividing the zero distance by it would give t = 0 and collapse the ray onto its
    // start.
    float t = 1e9f;
    if (direction.x > 1e-6f) t = std::min(t, (r.max.x - from.x) / direction.x);
    if (direction.x < -1e-6f) t = std::min(t, (r.min.x - from.x) / direction.x);
    if (direction.y > 1e-6f) t = std::min(t, (r.max.y - from.y) / direction.y);
    if (direction.y < -1e-6f) t = std::min(t, (r.min.y - from.y) / direction.y);
    return from + direction * std::max(t, 0.0f);
}

}  // namespace

std::vector<Vec2> RadialFan(const Rect& rect, const Vec2& centre, float startDegrees, float sweepDegrees) {
    std::vector<Vec2> fan{centre};
    // Steps of at most 4 degrees, whichever way the sweep runs: 90 degrees gives 23 steps and so
    // 24 rim points. At least one step keeps the division below valid for a zero sweep.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::abs(sweepDegrees) / 4.0f)));
    for (int i = 0; i <= steps; ++i) {
        const float a =
            glm::radians(startDegrees + sweepDegrees * static_cast<float>(i) / static_cast<float>(steps));
        fan.push_back(Exit(rect, centre, Vec2(std::cos(a), std::sin(a))));
    }
    return fan;
}

void InterfacePainter::Paint(World& world, const PaintContext& context) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : world.FindComponents<Canvas>())
        if (c->Enabled() && c->IsRootOverlay()) canvases.push_back(c);
    // Stable, so canvases with equal sorting order stay in the order the world listed them.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* c : canvases) {
        // Particle distances follow the canvas scale: at 0.5 a world unit is 50 pixels. The
        // absolute value keeps a mirrored canvas from giving negative sizes.
        const float unit = kInterfaceUnit * std::abs(c->Node().LossyScale().x);
        PaintObject(c->Object(), 1.0f, unit, context);
    }
}

// Alpha is passed by value, so a group fades its own object and everything below it but not its
// siblings. The object's graphics come first, then its particles, then its children on top.
void InterfacePainter::PaintObject(SceneObject& object, float alpha, float unit,
                                   const PaintContext& context) {
    // Returning here also leaves out the whole subtree.
    if (!object.ActiveSelf()) return;
    for (CanvasGroup* g : object.GetComponents<CanvasGroup>())
        if (g->Enabled()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    // Group factors are clamped to at most 1, so no descendant could become visible again.
    if (alpha <= 0.0f) return;
    for (Graphic* g : object.GetComponents<Graphic>()) {
        // PaintImage uses the RectNode without checking it, so objects lacking one must be stopped
        // here.
        if (!g->Enabled() || !object.GetComponent<RectNode>()) continue;
        if (auto* image = dynamic_cast<Image*>(g))
            PaintImage(*image, alpha, context);
        else if (auto* label = dynamic_cast<TextLabel*>(g))
            PaintText(*label, alpha, context);
    }
    for (ParticleEffect* e : object.GetComponents<ParticleEffect>()) {
        if (!e->Enabled() || e->ParticleCount() == 0) continue;
        const ParticleSpace space{{1, 0, 0}, {0, 1, 0}, unit, kInterfaceGravity, alpha};
        DrawParticles(*e, space, context.batch, context.textures);
    }
    for (SceneNode* child : object.Node().Children())
        PaintObject(child->Object(), alpha, unit, context);
}

void InterfacePainter::PaintImage(const Image& image, float alpha, const PaintContext& context) {
    const RectNode* node = image.Object().GetComponent<RectNode>();
    Rect rect = node->ScreenRect();
    Color color = Tint(image.color, image.GetSharedMaterial(), alpha);
    // Also keeps the aspect division further down from meeting a zero height.
    if (color.a <= 0.0f || rect.Size().x <= 0 || rect.Size().y <= 0) return;
    const std::string* sprite = &image.sprite;
    if (const Button* button = image.Object().GetComponent<Button>(); button && button->ShownPressed()) {
        const Color& p = button->pressedColor;
        color = Color(color.r * p.r, color.g * p.g, color.b * p.b, color.a * p.a);
        // A button without a pressed sprite keeps the normal one and shows only the colour change.
        if (!button->pressedSprite.empty()) sprite = &button->pressedSprite;
    }
    const Texture* texture = context.textures.Get(*sprite);
    if (texture && image.preserveAspect && texture->Height() > 0) {
        const float aspect = static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
        const Vec2 size = rect.Size(), centre = rect.Center();
        Vec2 fit = size;
        // Shrinks the side that is too long and keeps the centre. A square texture in a 200 x 100
        // rectangle has aspect 1 against 2, so the width becomes 100.
        if (size.x / size.y > aspect)
            fit.x = size.y * aspect;
        else
            fit.y = size.x / aspect;
        rect = {centre - fit * 0.5f, centre + fit * 0.5f};
    }
    context.batch.Use(texture ? *texture : context.textures.White(), FlatBatch::kTextured);
    // Built from the fitted rectangle before any fill trims it, so the texture stays in place as
    // the fill amount changes.
    UvMap uv{rect};
    if (auto material = image.GetSharedMaterial()) {
        uv.offset = material->GetTextureOffset(Material::kMainTexture);
        uv.scale = material->GetTextureScale(Material::kMainTexture);
    }
    // Without a texture there are no corners to preserve, and the image falls through to a plain
    // rectangle. The nine parts do not use the material's offset and scale.
    if (image.type == Image::Type::Sliced && texture) {
        Sliced(context.batch, rect, color);
        return;
    }
    if (image.type != Image::Type::Filled) {
        Rectangle(context.batch, rect, uv, color);
        return;
    }
    const float fill = image.FillAmount();
    if (fill <= 0.0f) return;
    Rect part = rect;
    const Vec2 size = rect.Size();
    switch (image.fillMethod) {
        case Image::FillMethod::Horizontal:
            // Origin 1 fills from the right: for x from 100 to 300 and a fill of 0.25 the part is
            // 250 to 300, with u from 0.75 to 1 under an unchanged mapping.
            if (image.fillOrigin == 1)
                part.min.x = rect.max.x - size.x * fill;
            else
                part.max.x = rect.min.x + size.x * fill;
            Rectangle(context.batch, part, uv, color);
            return;
        case Image::FillMethod::Vertical:
            if (image.fillOrigin == 1)
                part.min.y = rect.max.y - size.y * fill;
            else
                part.max.y = rect.min.y + size.y * fill;
            Rectangle(context.batch, part, uv, color);
            return;
        default:
            break;
    }
    // A complete radial fill is the plain rectangle, so two triangles replace the fan.
    if (fill >= 1.0f) {
        Rectangle(context.batch, rect, uv, color);
        return;
    }
    // Radial fills: a centre, the direction the sweep starts in, and the whole sweep.
    Vec2 centre = rect.Center();
    float start = 0, whole = 360;
    // The mask keeps the index inside the four-entry tables whatever the stored value: 5 reads
    // entry 1.
    const int origin = image.fillOrigin & 3;
    if (image.fillMethod == Image::FillMethod::Radial360) {
        // Degrees counter-clockwise from the right. Origin 2 with a clockwise quarter fill starts
        // at 90 and sweeps -90, from the top to the right.
        static const float kStart[4] = {-90, 180, 90, 0};  // bottom, left, top, right
        start = kStart[origin];
    } else if (image.fillMethod == Image::FillMethod::Radial180) {
        static const Vec2 kCentre[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
        static const float kStart[4] = {180, 90, 0, -90};
        centre = rect.min + size * kCentre[origin];
        start = kStart[origin];
        whole = 180;
    } else {
        static const Vec2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        static const float kStart[4] = {90, 0, -90, 180};
        centre = rect.min + size * kCorner[origin];
        start = kStart[origin];
        whole = 90;
    }
    // Clockwise on screen is a falling angle with y up; the sweep starts at the far side then.
    float sweep = whole * fill;
    if (image.fillClockwise) {
        if (image.fillMethod != Image::FillMethod::Radial360) start += whole;
        sweep = -sweep;
    }
    const std::vector<Vec2> fan = RadialFan(rect, centre, start, sweep);
    // Each triangle joins the centre to two neighbouring rim points, so the loop stops one short
    // of the last point.
    for (size_t i = 1; i + 1 < fan.size(); ++i)
        for (const Vec2& p : {fan[0], fan[i], fan[i + 1]})
            context.batch.Vertex(Vec3(p, 0), uv(p), color);
}

void InterfacePainter::PaintText(const TextLabel& label, float alpha, const PaintContext& context) {
    Color color = Tint(label.color, label.GetSharedMaterial(), alpha);
    if (color.a <= 0.0f) return;
    const auto& chars = label.Characters();
    if (chars.empty()) return;
    // Runs parallel to the characters; the loops below use one index for both.
    const std::vector<Rect> rects = label.CharacterRects();
    const Font* font = context.glyphs.GetFont();
    // Bake new glyphs before any is drawn, so the atlas is uploaded once.
    if (font)
        for (const TextLabel::Character& c : chars)
            if (c.sprite < 0 && c.code != U'\n') context.glyphs.Get(c.code);
    // Must follow the baking loop, as the quads recorded below sample the atlas when the batch is
    // drawn.
    context.glyphs.Upload();
    const auto glyph = [&](const TextLabel::Character& c, const Rect& r, const Vec2& shift,
                           const Color& tint) {
        const float size = r.Size().y;
        const GlyphAtlas::Glyph& g = context.glyphs.Get(c.code);
        if (!g.visible) return;
        // Set for each glyph because an inline sprite may have switched the texture since the last
        // one.
        context.batch.Use(context.glyphs.Atlas(), FlatBatch::kText);
        // The shift is in ems, so a shadow offset of 0.05 is 2 pixels at size 40 and grows with
        // the text.
        const Vec2 pen = Vec2(r.min.x, r.max.y - size * TextLabel::kBaseline) + shift * size;
        const Vec2 lo = pen + g.min * size, hi = pen + g.max * size;
        const Vec3 corners[4] = {{lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}};
        const Vec2 uvs[4] = {g.uvMin, {g.uvMax.x, g.uvMin.y}, g.uvMax, {g.uvMin.x, g.uvMax.y}};
        context.batch.Quad(corners, uvs, tint);
    };
    // Every shadow first, so none falls on a neighbouring glyph.
    const Color shadow = Tint(label.shadowColor, nullptr, color.a);
    // Only font glyphs cast shadows; inline sprites and line breaks are passed over.
    if (font && shadow.a > 0.0f)
        for (size_t i = 0; i < chars.size(); ++i)
            if (chars[i].code != U'\n' && chars[i].sprite < 0 && rects[i].Size().y > 0)
                glyph(chars[i], rects[i], label.shadowOffset, shadow);
    for (size_t i = 0; i < chars.size(); ++i) {
        const TextLabel::Character& c = chars[i];
        const Rect& r = rects[i];
        const float size = r.Size().y;
        if (c.code == U'\n' || size <= 0) continue;
        const float baseline = r.max.y - size * TextLabel::kBaseline;
        if (c.sprite >= 0) {
            const Texture* sprite = context.textures.Get(label.SpriteAt(c.sprite));
            context.batch.Use(sprite ? *sprite : context.textures.White(), FlatBatch::kTextured);
            // Square, standing on the baseline a little below the capitals' middle.
            const float side = std::min(r.Size().x, size) * 0.9f;
            const Vec2 centre(r.Center().x, baseline + size * 0.36f);
            const Rect box{centre - Vec2(side * 0.5f), centre + Vec2(side * 0.5f)};
            // White keeps the sprite's own colours; from the label it takes only the alpha.
            Rectangle(context.batch, box, UvMap{box}, Tint(Color::White(), nullptr, color.a));
            continue;
        }
        // Without a font the label still shows its inline sprites.
        if (font) glyph(c, r, Vec2(0), color);
    }
}

}  // namespace engine::gfx
