#pragma once
// Meshes of a frame transformed on the CPU into one vertex stream, drawn with a call per run of
// the same texture. llvmpipe runs its whole vertex pipeline once per instance of an instanced
// draw; for meshes of a few dozen vertices that costs far more than the transform itself.

#include <cstdint>
#include <vector>

#include "engine/core/Types.h"
#include "engine/gfx/Device.h"
#include "engine/gfx/Meshes.h"

namespace engine::gfx {

// A lit vertex in world space with its renderer's colour and emission.
struct LitVertex {
    float position[3];
    float normal[3];
    float uv[2];
    float color[4];
    float emission[3];
};

// Where the sun's shadow can fall: the sun's view-projection (its box) and the direction
// towards it.
struct SunShadow {
    Mat4 viewProjection{1};
    Vec3 towards{0, 1, 0};
    bool anywhere = true;  // false: no shadow falls on the mesh (no shadow map, or no caster above)
};

// One renderer's mesh as it is drawn.
struct MeshInstance {
    const MeshData* mesh = nullptr;
    Mat4 model{1};
    Color color{1, 1, 1, 1};
    Vec2 uvOffset{0, 0}, uvScale{1, 1};
    Vec3 emission{0, 0, 0};
    float variation = 0;  // 0..1: each corner lighter or darker by where it lies (SurfacePattern)
};

// A smooth pattern in [0, 1) over the world, changing over about `kSurfacePatch` units: small
// enough that the corners of one face (flat faces take one corner's colour) differ.
float SurfacePattern(const Vec3& at);
// A fixed number in [0, 1) for a place (to a tenth of a unit), to pick meshes by where they stand.
float PlaceHash(const Vec3& at);
constexpr float kSurfacePatch = 1.5f;

class MeshStream {
  public:
    MeshStream() = default;
    MeshStream(const MeshStream&) = delete;
    MeshStream& operator=(const MeshStream&) = delete;
    ~MeshStream();
    // Lit: every LitVertex attribute; otherwise positions only (the shadow pass). Needs a
    // current context; adding needs none.
    void Make(bool lit);

    void Clear();
    // With `eye`, only the triangles facing it are kept (those culling would keep): the driver
    // then neither shades nor sets up the others. With `sun`, the triangles no shadow can fall
    // on (turned from the sun at every corner, or wholly outside the sun's box) go to a second
    // list, drawn without looking the shadow up.
    void Add(const MeshInstance& instance, const Vec3* eye = nullptr, const SunShadow* sun = nullptr);
    // With `towards` (a direction), only the triangles facing along it are kept.
    void AddPositions(const MeshData& mesh, const Mat4& model, const Vec3* towards = nullptr);
    GLsizei IndexCount() const { return static_cast<GLsizei>(indices_.size()); }
    GLsizei UnshadowedIndexCount() const { return static_cast<GLsizei>(unshadowed_.size()); }
    const std::vector<LitVertex>& LitVertices() const { return litVertices_; }
    const std::vector<Vec3>& Positions() const { return positions_; }
    const std::vector<std::uint32_t>& Indices() const { return indices_; }
    // Sends what was added since Clear; call before Draw.
    void Upload();
    void Draw(GLsizei firstIndex, GLsizei count) const;
    // Of the second list, numbered as UnshadowedIndexCount counts.
    void DrawUnshadowed(GLsizei firstIndex, GLsizei count) const;

  private:
    bool lit_ = true;
    GLuint vao_ = 0;
    StreamBuffer vertexBuffer_, indexBuffer_;
    std::vector<LitVertex> litVertices_;
    std::vector<Vec3> positions_;
    std::vector<std::uint32_t> indices_, unshadowed_;
    std::vector<std::uint8_t> outside_;  // per vertex of the mesh being added: the sun box sides it is past
};

}  // namespace engine::gfx
