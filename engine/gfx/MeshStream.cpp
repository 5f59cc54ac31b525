/*
 * Turns meshes into world-space vertices on the CPU and gathers them in vectors, which Upload
 * sends to GL as one vertex buffer and one index buffer. After Make, the order is Clear, the adds,
 * Upload, then the draws. Add fills the lit vertices and AddPositions the bare positions, but both
 * write to the same index list, so a stream holds one kind, the one chosen in Make. Triangles that
 * need no shadow lookup collect in a second list, which Upload places behind the first.
 */
#include "engine/gfx/MeshStream.h"

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>

namespace engine::gfx {

void MeshStream::Make(bool lit) {
    lit_ = lit;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    // An attribute pointer captures the array buffer bound when it is set, so the vertex buffer
    // comes before the attributes. The element buffer binding belongs to the bound VAO.
    vertexBuffer_.Make(GL_ARRAY_BUFFER);
    vertexBuffer_.Upload(nullptr, 0);
    indexBuffer_.Make(GL_ELEMENT_ARRAY_BUFFER);
    indexBuffer_.Upload(nullptr, 0);
    if (lit) {
        const auto stride = static_cast<GLsizei>(sizeof(LitVertex));
        auto attribute = [&](GLuint index, GLint size, size_t offset) {
            glEnableVertexAttribArray(index);
            glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
        };
        attribute(0, 3, offsetof(LitVertex, position));
        attribute(1, 3, offsetof(LitVertex, normal));
        attribute(2, 2, offsetof(LitVertex, uv));
        attribute(3, 4, offsetof(LitVertex, color));
        attribute(4, 3, offsetof(LitVertex, emission));
    } else {
        // Tightly packed positions at location 0, the same location the lit layout uses for them.
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(Vec3)), nullptr);
    }
    glBindVertexArray(0);
}

MeshStream::~MeshStream() {
    // The name stays 0 until Make runs, so a stream that was never made is destroyed without a GL
    // call.
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void MeshStream::Clear() {
    // Clearing keeps the vectors' capacity, so later frames of similar size need no new
    // allocations.
    litVertices_.clear();
    positions_.clear();
    indices_.clear();
    unshadowed_.clear();
}

namespace {

std::uint32_t Mix(std::int32_t x, std::int32_t y, std::int32_t z) {
    // Unsigned products wrap, so negative cells are well defined. The shifts below bring high bits
    // down into the low 24, which are the ones Unit reads.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                      static_cast<std::uint32_t>(y) * 0xD8163841u ^
                      static_cast<std::uint32_t>(z) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

float Unit(std::uint32_t h) {
    // A float holds 24 bits exactly, so the largest result is 0xFFFFFF / 0x1000000, still below 1.
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000u);
}

}  // namespace

// Hashes the eight corners of the lattice cell around the point and blends them. Neighbouring
// cells hash the same shared corners, so the pattern has no jumps between cells.
float SurfacePattern(const Vec3& at) {
    const Vec3 p = at / kSurfacePatch;
    // Floor, not truncation, keeps f in range below zero: x = -0.75 gives p = -0.5, cell -1 and f
    // = 0.5.
    const Vec3 cell = glm::floor(p);
    const Vec3 f = p - cell;
    // Smoothstep has zero slope at 0 and 1, so no crease shows at cell borders; f = 0.25 becomes
    // 0.15625.
    const Vec3 t = f * f * (3.0f - 2.0f * f);
    const auto x = static_cast<std::int32_t>(cell.x), y = static_cast<std::int32_t>(cell.y),
               z = static_cast<std::int32_t>(cell.z);
    float corner[8];
    // Bits 0, 1 and 2 of i step along x, y and z: i = 5 is the corner (x + 1, y, z + 1).
    for (int i = 0; i < 8; ++i)
        corner[i] = Unit(Mix(x + (i & 1), y + (i >> 1 & 1), z + (i >> 2)));
    auto lerp = [](float a, float b, float w) { return a + (b - a) * w; };
    const float y0 = lerp(lerp(corner[0], corner[1], t.x), lerp(corner[2], corner[3], t.x), t.y);
    const float y1 = lerp(lerp(corner[4], corner[5], t.x), lerp(corner[6], corner[7], t.x), t.y);
    return std::min(lerp(y0, y1, t.z), 0.99999f);
}

float PlaceHash(const Vec3& at) {
    const Vec3 q = glm::floor(at * 10.0f);
    return Unit(
        Mix(static_cast<std::int32_t>(q.x), static_cast<std::int32_t>(q.y), static_cast<std::int32_t>(q.z)));
}

namespace {

// Appends the mesh's triangles, numbered from `first`, wound around their outside also when the
// model mirrors them; with `eye` or `towards` only those whose outside faces that point or
// direction.
template <class Position>
void AddTriangles(std::vector<std::uint32_t>& out, const MeshData& mesh, std::uint32_t first, bool mirrored,
                  Position position, const Vec3* eye, const Vec3* towards) {
    const std::vector<std::uint32_t>& source = mesh.indices;
    const size_t at = out.size();
    // Makes room for every whole triangle (7 indices count as 6) and writes through a pointer; the
    // last resize trims what was culled.
    out.resize(at + source.size() / 3 * 3);
    std::uint32_t* index = out.data() + at;
    for (size_t t = 0; t + 2 < source.size(); t += 3) {
        // Swapping the second and third corner reverses the winding.
        const std::uint32_t a = first + source[t], b = first + source[mirrored ? t + 2 : t + 1],
                            c = first + source[mirrored ? t + 1 : t + 2];
        if (eye || towards) {
            const Vec3 pa = position(a);
            const Vec3 n = glm::cross(position(b) - pa, position(c) - pa);
            // Only the sign matters, so the normal is not normalised. Triangles seen edge-on or
            // without area give 0 and are dropped too.
            if (glm::dot(n, eye ? *eye - pa : *towards) <= 0) continue;
        }
        *index++ = a;
        *index++ = b;
        *index++ = c;
    }
    out.resize(static_cast<size_t>(index - out.data()));
}

}  // namespace

void MeshStream::Add(const MeshInstance& in, const Vec3* eye, const SunShadow* sun) {
    const Mat4& m = in.model;
    // Normals through the inverse-transpose of rotation times scale, without an inverse.
    const Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    // A column of length 2 divided by its square 4 gets length 0.5, the inverse scale. This relies
    // on perpendicular columns, so on a model without shear; the lower bound avoids dividing by
    // zero for a flattened axis.
    const Vec3 s2 = glm::max(Vec3(glm::dot(c0, c0), glm::dot(c1, c1), glm::dot(c2, c2)), Vec3(1e-8f));
    const glm::mat3 normalMatrix(c0 / s2.x, c1 / s2.y, c2 / s2.z);
    const auto first = static_cast<std::uint32_t>(litVertices_.size());
    litVertices_.resize(litVertices_.size() + in.mesh->vertices.size());
    LitVertex* out = litVertices_.data() + first;
    for (const Vertex& v : in.mesh->vertices) {
        const Vec3 p = Vec3(m * Vec4(v.position[0], v.position[1], v.position[2], 1));
        Vec3 n = normalMatrix * Vec3(v.normal[0], v.normal[1], v.normal[2]);
        const float length = glm::length(n);
        if (length > 1e-12f) n *= 1.0f / length;
        // Maps the pattern from 0..1 to -1..1: variation 0.2 and pattern 0.75 give 1.1. Alpha is
        // left alone.
        const float shade = in.variation > 0 ? 1.0f + in.variation * (2.0f * SurfacePattern(p) - 1.0f) : 1.0f;
        *out++ = {{p.x, p.y, p.z},
                  {n.x, n.y, n.z},
                  {v.uv[0] * in.uvScale.x + in.uvOffset.x, v.uv[1] * in.uvScale.y + in.uvOffset.y},
                  {in.color.r * shade, in.color.g * shade, in.color.b * shade, in.color.a},
                  {in.emission.x, in.emission.y, in.emission.z}};
    }
    // A mirrored model turns the winding inside out; turn it back so culling keeps the outside.
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0;
    // Taken after the resize above, which may have moved the storage; litVertices_ does not grow
    // again in this call.
    const LitVertex* v = litVertices_.data();
    const size_t at = indices_.size();
    AddTriangles(
        indices_, *in.mesh, first, mirrored,
        [v](std::uint32_t i) { return Vec3(v[i].position[0], v[i].position[1], v[i].position[2]); }, eye,
        nullptr);
    if (!sun) return;
    if (!sun->anywhere) {
        // No shadow falls on it: every triangle goes to the second list as it stands.
        unshadowed_.insert(unshadowed_.end(), indices_.begin() + static_cast<std::ptrdiff_t>(at),
                           indices_.end());
        indices_.resize(at);
        return;
    }
    // Each corner: bit 5 when it is turned from the sun, bits 0-4 for the sides of the sun's box
    // it is past (a little beyond, so the filtered lookup there reads only the border). Past the
    // far side the shader shades nothing either.
    const size_t count = in.mesh->vertices.size();
    outside_.resize(count);
    constexpr float kEdge = 1.01f;
    for (size_t i = 0; i < count; ++i) {
        const LitVertex& lv = v[first + i];
        const Vec4 l = sun->viewProjection * Vec4(lv.position[0], lv.position[1], lv.position[2], 1);
        const Vec3 n(lv.normal[0], lv.normal[1], lv.normal[2]);
        // A corner at l.x = 1.2 that is turned from the sun gets 2 + 32 = 34. The coordinates are
        // not divided by w, which fits an orthographic sun matrix. Being before the near side sets
        // no bit.
        outside_[i] = static_cast<std::uint8_t>((l.x < -kEdge) | (l.x > kEdge) << 1 | (l.y < -kEdge) << 2 |
                                                (l.y > kEdge) << 3 | (l.z > kEdge) << 4 |
                                                (glm::dot(n, sun->towards) <= 0) << 5);
    }
    // Triangles whose corners share a side (or are all turned from the sun) move to the second
    // list.
    size_t kept = at;
    // Compacts in place: kept never passes t, so no triangle is overwritten before it is read.
    for (size_t t = at; t + 2 < indices_.size(); t += 3) {
        const std::uint32_t a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
        // One shared bit is enough: 34 & 2 & 3 = 2 moves the triangle. Corners past opposite sides
        // give 1 & 2 = 0 and stay, as the triangle may cross the box.
        if (outside_[a - first] & outside_[b - first] & outside_[c - first]) {
            unshadowed_.insert(unshadowed_.end(), {a, b, c});
        } else {
            indices_[kept++] = a;
            indices_[kept++] = b;
            indices_[kept++] = c;
        }
    }
    indices_.resize(kept);
}

void MeshStream::AddPositions(const MeshData& mesh, const Mat4& m, const Vec3* towards) {
    const auto first = static_cast<std::uint32_t>(positions_.size());
    for (const Vertex& v : mesh.vertices)
        positions_.push_back(Vec3(m * Vec4(v.position[0], v.position[1], v.position[2], 1)));
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0;
    // Taken after the loop, since push_back may move the storage.
    const Vec3* p = positions_.data();
    AddTriangles(
        indices_, mesh, first, mirrored, [p](std::uint32_t i) { return p[i]; }, nullptr, towards);
}

void MeshStream::Upload() {
    glBindVertexArray(vao_);
    if (lit_)
        vertexBuffer_.Upload(litVertices_.data(), litVertices_.size() * sizeof(LitVertex));
    else
        vertexBuffer_.Upload(positions_.data(), positions_.size() * sizeof(Vec3));
    // Both lists in one buffer, the second after the first.
    const size_t shadowed = indices_.size();
    indices_.insert(indices_.end(), unshadowed_.begin(), unshadowed_.end());
    indexBuffer_.Upload(indices_.data(), indices_.size() * sizeof(std::uint32_t));
    // Drops the appended part again, so IndexCount still counts the first list alone.
    indices_.resize(shadowed);
    glBindVertexArray(0);
}

void MeshStream::DrawUnshadowed(GLsizei firstIndex, GLsizei count) const {
    // With 300 indices in the first list, index 0 of the second is at 300. Adding after Upload
    // would shift this start away from what the buffer holds.
    Draw(IndexCount() + firstIndex, count);
}

void MeshStream::Draw(GLsizei firstIndex, GLsizei count) const {
    if (count <= 0) return;
    glBindVertexArray(vao_);
    // With a bound element buffer the pointer is a byte offset: index 300 is byte 1200.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<size_t>(firstIndex) * sizeof(std::uint32_t)));
}

}  // namespace engine::gfx
