#pragma once
// The renderer's state and the pieces its scene passes share: what is gathered from the world,
// the primitives, culling and the coarse grid of shadow casters.

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/InterfacePainter.h"
#include "engine/gfx/Internal.h"
#include "engine/gfx/MeshStream.h"
#include "engine/gfx/Meshes.h"
#include "engine/gfx/Sky.h"
#include "engine/render/Render.h"

namespace engine::gfx {

// One drawn mesh, and where it stands in the view.
struct Item {
    MeshInstance instance;
    const Texture* texture = nullptr;
    float groupDepth = 0;  // the nearest depth of the opaque meshes with this texture
    bool transparent = false;
    bool smooth = false;                           // its light is interpolated across faces
    bool shadowFree = false;                       // no caster stands between it and the sun
    float depth = 0;                               // of its centre, along the view
    float outline = 0;                             // width of its outline in world units; 0: none
    Vec3 half{0, 0, 0};                            // of its primitive's box
    Vec3 sunCentre{0, 0, 0}, sunHalf{-1, -1, -1};  // a box about it in the sun's clip space; none yet
};

// Triangles of the mesh stream drawn with one texture, blended or not, smooth or flat: those a
// shadow may fall on, and those it cannot (the stream's second list).
struct Run {
    const Texture* texture = nullptr;
    bool transparent = false;
    bool smooth = false;
    GLsizei first = 0, count = 0;
    GLsizei unshadowedFirst = 0, unshadowedCount = 0;
};

// A primitive's triangles and the radius of a sphere about its origin holding them.
struct Primitive {
    MeshData data;
    // Round shapes with fewer segments, for when they stand small in the picture; `data` else.
    MeshData coarser[2];
    float radius = 0;
    Vec3 half{0, 0, 0};   // of a box about the origin holding every vertex
    bool closed = true;   // a solid, whose faces towards the sun are always its nearest
    bool smooth = false;  // curved, with normals that differ across a face
    // The mesh that draws it `pixels` across its round part's radius: the polygon's sides stay
    // within about a pixel of the circle (by r * (1 - cos(pi / n)), 8 sides do to 10 pixels, 12
    // to 22).
    const MeshData& Detail(float pixels) const {
        if (!smooth || pixels > 22.0f) return data;
        return pixels > 10.0f ? coarser[0] : coarser[1];
    }
};

// The six planes of a view-projection, pointing inwards, for culling spheres.
struct Frustum {
    Vec4 planes[6];
    explicit Frustum(const Mat4& m) {
        const Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (Vec4& p : planes)
            p /= glm::length(Vec3(p));
    }
    bool Sees(const Vec3& centre, float radius) const {
        for (const Vec4& p : planes)
            if (glm::dot(Vec3(p), centre) + p.w < -radius) return false;
        return true;
    }
};

constexpr int kShadowSize = 1024;
constexpr float kShadowReach = 45.0f;   // half the side of the square the shadow covers
constexpr float kLowestGround = 10.0f;  // how far below y = 0 a shadow may still fall on something
// The shadow depth bias is at least 0.0015 of the sun's 199-unit depth range, 0.3 units along
// the light: a caster no higher than this darkens nothing standing on y = 0.
constexpr float kFlatOnTheGround = 0.2f;
// Outline width in pixels of a 960-pixel-tall picture (wider on taller ones).
constexpr float kOutlinePixels = 2.8f;
// Outlines stop at this depth: past it things are small and their lines would run together.
constexpr float kOutlineReach = 55.0f;
inline const Color kOutlineColor(0.13f, 0.12f, 0.16f, 1.0f);
// A renderer's full flash: the share of the way its colour goes to white, and the glow added.
constexpr float kFlashWhite = 0.75f;
constexpr float kFlashGlow = 0.45f;

// The light reads well on flat colours: the top of a shape shows about its own colour, the
// side away from the sun is darker but not black.
inline const Vec3 kTowardsSun = glm::normalize(Vec3(-0.45f, 1.0f, -0.55f));
inline const Vec3 kSunColor(0.47f, 0.45f, 0.41f);
inline const Vec3 kGroundAmbient(0.30f, 0.30f, 0.28f);

// What the sun's pass draws, coarsely: over a grid across the sun's box, the nearest depth of
// any caster's box covering each cell. A mesh whose own box lies behind all of it there (the
// ground between the casters' shadows) can draw without looking the shadow up.
class CasterGrid {
  public:
    void Clear() { nearest_.fill(kNone); }
    // Boxes in the sun's clip space: a centre and half sizes.
    void Add(const Vec3& centre, const Vec3& half) {
        int x0, x1, y0, y1;
        if (!Cells(centre, half, x0, x1, y0, y1)) return;
        const float z = centre.z - half.z;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                nearest_[y * kSize + x] = std::min(nearest_[y * kSize + x], z);
    }
    bool Shades(const Vec3& centre, const Vec3& half) const {
        // Widened by two texels of the map: the filtered lookup reads its neighbours.
        const Vec3 widened = half + Vec3(4.0f / kShadowSize, 4.0f / kShadowSize, 0);
        int x0, x1, y0, y1;
        if (!Cells(centre, widened, x0, x1, y0, y1)) return false;
        const float z = centre.z + half.z;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (nearest_[y * kSize + x] < z) return true;
        return false;
    }

  private:
    static constexpr int kSize = 64;
    static constexpr float kNone = 1e9f;
    static bool Cells(const Vec3& centre, const Vec3& half, int& x0, int& x1, int& y0, int& y1) {
        auto cell = [](float ndc) { return static_cast<int>(std::floor((ndc + 1) * 0.5f * kSize)); };
        x0 = std::max(cell(centre.x - half.x), 0);
        x1 = std::min(cell(centre.x + half.x), kSize - 1);
        y0 = std::max(cell(centre.y - half.y), 0);
        y1 = std::min(cell(centre.y + half.y), kSize - 1);
        return x0 <= x1 && y0 <= y1;
    }
    std::array<float, kSize * kSize> nearest_{};
};

struct Renderer::Impl {
    Shader litShaders[2][2][2];  // [plain colour, textured][flat, smooth][unshadowed, shadowed]
    // The shadowed ones again with the soft edge, for the higher qualities.
    Shader softShaders[2][2];  // [plain colour, textured][flat, smooth]
    Shader depth;
    Sky sky;
    std::map<std::string, Primitive, std::less<>> meshes;
    MeshStream drawn;
    // Solids cast from their faces towards the sun only; open shapes (planes, quads) from both.
    MeshStream solidCasters, openCasters;
    CasterGrid casterGrid;
    DepthTarget shadow;
    bool shadowOk = false;
    FlatShaders flatShaders;
    FlatBatch effectsBatch, interfaceBatch;
    // The frame being drawn, from PrepareScene to DrawScene.
    Mat4 sun{1}, viewProjection{1};
    FogSettings fog;
    SkyColors skyColors;
    // Soft shadow edges and outlines: the costly parts, drawn while the camera renders depth
    // (which the adaptive quality switches).
    bool detailed = false;
    TextureCache textures;
    GlyphAtlas glyphs;
    InterfacePainter painter;
    std::set<std::string, std::less<>> warnedMeshes;
    std::string lastMeshName;
    const Primitive* lastMesh = nullptr;
    std::vector<Item> items;
    std::vector<Run> runs;
    std::vector<const Item*> order;  // of `items` as drawn
    std::vector<std::pair<MeshRenderer*, Mat4>> placed;

    std::vector<SpriteRenderer*> sprites;
    std::vector<ParticleEffect*> effects;
    std::vector<Trail*> trails;

    // What active objects draw, from one walk down the hierarchy: mesh renderers with their
    // model matrices, each node's from its parent's (LocalToWorld per node climbs to the root
    // every time), and the sprites, particle effects and trails (one walk, not one search of
    // the world each).
    void Place(SceneObject& object, const Mat4& parent);

    bool Make(std::string& error);

    const Primitive& MeshFor(const std::string& name);

    // What is drawn: in the view and nearer, along it, than where the fog turns everything into
    // the sky colour (farther objects would draw exactly that colour over it). What casts a
    // shadow: in the sun's box. Drawn meshes go to `items`, casters straight into their stream
    // (sent, so the sun's pass can start while the drawn meshes are streamed).
    void Gather(World& world, const Camera& camera, const Mat4& sun, float fogStart, float fogEnd, int height,
                FrameStats& stats);

    // Streams the drawn meshes in order into `drawn`, one run per texture.
    void Stream(const Vec3& eye, const SunShadow* sun);
    // Strips along the silhouettes of the items with an outline, into the effects (drawn after
    // the opaque meshes, where the depth they left hides the strips behind them).
    void StreamOutlines(const Vec3& eye);

    Mat4 SunViewProjection(const Camera& camera) const;

    // Gathers the scene, sends the sun's pass and streams the meshes and effects without
    // drawing them: llvmpipe rasterises the sun's pass meanwhile, and the meshes wait for it at
    // their first draw that reads its shadow.
    void PrepareScene(World& world, Camera& camera, int width, int height, FrameStats& stats);

    // Draws what PrepareScene streamed.
    void DrawScene(FrameStats& stats);

    void DrawSprites();
};

}  // namespace engine::gfx
