#pragma once
// Pieces shared by the renderer's passes.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Types.h"
#include "engine/gfx/Device.h"
#include "engine/gfx/Gfx.h"

namespace engine {
class Font;
class World;
}  // namespace engine

namespace engine::gfx {

struct FlatVertex {
    float x, y, z;
    float u, v;
    float r, g, b, a;
};

struct FogSettings {
    Color color{1, 1, 1, 1};
    float start = 1e9f;
    float end = 2e9f;
    Vec3 camera{0, 0, 0};
    Vec3 direction{0, 0, 1};  // of the view: fog goes by the depth along it
    bool on = false;
};

enum class FlatMode { kTextured = 0, kText = 1 };

// The shaders of unlit triangles, by mode, without and with fog.
class FlatShaders {
  public:
    void Make();
    const Shader& Get(FlatMode mode, bool fog) const { return shaders_[static_cast<int>(mode)][fog]; }

  private:
    Shader shaders_[2][2];
};

// Unlit triangles of one pass (the effects in the world, or the interface), recorded and drawn
// later with one upload and a call per run of the same texture and mode. Recording makes no GL
// call, so the frame's effects and interface are built while llvmpipe rasterises the sun's
// pass, which the meshes wait for.
class FlatBatch {
  public:
    using Mode = FlatMode;
    static constexpr Mode kTextured = FlatMode::kTextured, kText = FlatMode::kText;
    FlatBatch() = default;
    FlatBatch(const FlatBatch&) = delete;
    FlatBatch& operator=(const FlatBatch&) = delete;
    ~FlatBatch();
    void Make(const FlatShaders& shaders);
    // Drops what was recorded and starts a pass seen through `viewProjection`.
    void Begin(const Mat4& viewProjection, const FogSettings& fog);
    // With `additive` the triangles add their light to what is behind them.
    void Use(const Texture& texture, Mode mode, bool additive = false);
    void Vertex(const Vec3& p, const Vec2& uv, const Color& c) {
        vertices_.push_back({p.x, p.y, p.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
    }
    // Corners counter-clockwise from bottom-left, uv likewise.
    void Quad(const Vec3 corners[4], const Vec2 uvs[4], const Color& c);
    // Sends what was recorded since Begin and draws it in order (triangles recorded before the
    // first Use are dropped).
    void Draw(FrameStats& stats);

  private:
    struct Call {
        const Texture* texture = nullptr;
        Mode mode = kTextured;
        bool additive = false;
        size_t first = 0;  // vertex; the call runs to the next one's first
    };
    const FlatShaders* shaders_ = nullptr;
    Mat4 viewProjection_{1};
    FogSettings fog_;
    GLuint vao_ = 0;
    StreamBuffer vbo_;
    std::vector<FlatVertex> vertices_;
    std::vector<Call> calls_;
};

// Textures by content path ("Textures/Coin" is Textures/Coin.png), loaded once; a missing or
// broken one is reported once and reads as null.
class TextureCache {
  public:
    void Make();
    const Texture* Get(const std::string& path);
    const Texture& White() const { return white_; }
    // A soft round dot, for particles without a texture.
    const Texture& Dot() const { return dot_; }

  private:
    Texture white_, dot_;
    std::map<std::string, std::unique_ptr<Texture>, std::less<>> images_;
};

// Distance-field glyphs of the interface font in one atlas, baked as they are first asked for.
class GlyphAtlas {
  public:
    struct Glyph {
        bool visible = false;
        Vec2 uvMin{0, 0}, uvMax{0, 0};
        // Quad from the pen position, in ems, y up.
        Vec2 min{0, 0}, max{0, 0};
    };
    void Make(const Font* font);
    const Font* GetFont() const { return font_; }
    const Glyph& Get(char32_t code);
    const Texture& Atlas() const { return image_; }
    // Flushes newly baked glyphs to the texture.
    void Upload();

  private:
    static constexpr int kSize = 1024;
    static constexpr float kPixelsPerEm = 48;
    static constexpr int kPadding = 6;
    const Font* font_ = nullptr;
    Texture image_;
    std::vector<std::uint8_t> pixels_;
    std::unordered_map<char32_t, Glyph> glyphs_;
    int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    bool dirty_ = false;
    bool full_ = false;
};

}  // namespace engine::gfx

namespace engine {
class ParticleEffect;
class Trail;
}  // namespace engine

namespace engine::gfx {

// How particles of one effect are placed: in the world (facing the camera) or on the interface
// (screen pixels, `unit` pixels per world unit).
struct ParticleSpace {
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    float unit = 1;
    float gravity = 0;  // units per second squared, along -up of the space
    float alpha = 1;    // the interface's canvas group alpha
};

void DrawParticles(const ParticleEffect& effect, const ParticleSpace& space, FlatBatch& batch,
                   TextureCache& textures);
void DrawTrail(const Trail& trail, const Vec3& camera, FlatBatch& batch, TextureCache& textures);

}  // namespace engine::gfx
