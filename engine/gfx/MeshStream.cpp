#include "engine/gfx/MeshStream.h"

#include <cmath>
#include <glm/glm.hpp>
#include <iterator>

namespace engine::gfx {

namespace {

// Frames a cached instance may go unused before it is dropped.
constexpr std::uint64_t kSweepFrames = 256;

bool SameColor(const Color& a, const Color& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool SameInstance(const MeshInstance& a, const MeshInstance& b) {
    return a.mesh == b.mesh && a.model == b.model && SameColor(a.color, b.color) &&
           a.uvOffset == b.uvOffset && a.uvScale == b.uvScale && a.emission == b.emission;
}

}  // namespace

void MeshStream::Make(bool lit) {
    lit_ = lit;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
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
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(Vec3)), nullptr);
    }
    glBindVertexArray(0);
}

MeshStream::~MeshStream() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void MeshStream::Clear() {
    litVertices_.clear();
    positions_.clear();
    indices_.clear();
    if (++frame_ % kSweepFrames == 0) Sweep();
}

void MeshStream::Sweep() {
    for (auto it = cache_.begin(); it != cache_.end();)
        it = it->second.used + kSweepFrames < frame_ ? cache_.erase(it) : std::next(it);
}

MeshStream::Cached& MeshStream::CacheFor(const void* key, bool& fresh) {
    auto [it, inserted] = cache_.try_emplace(key);
    fresh = inserted;
    it->second.used = frame_;
    return it->second;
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
    out.resize(at + source.size() / 3 * 3);
    std::uint32_t* index = out.data() + at;
    for (size_t t = 0; t + 2 < source.size(); t += 3) {
        const std::uint32_t a = first + source[t], b = first + source[mirrored ? t + 2 : t + 1],
                            c = first + source[mirrored ? t + 1 : t + 2];
        if (eye || towards) {
            const Vec3 pa = position(a);
            const Vec3 n = glm::cross(position(b) - pa, position(c) - pa);
            if (glm::dot(n, eye ? *eye - pa : *towards) <= 0) continue;
        }
        *index++ = a;
        *index++ = b;
        *index++ = c;
    }
    out.resize(static_cast<size_t>(index - out.data()));
}

}  // namespace

namespace {

void Transform(const MeshInstance& in, LitVertex* out) {
    const Mat4& m = in.model;
    // Normals through the inverse-transpose of rotation times scale, without an inverse.
    const Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    const Vec3 s2 = glm::max(Vec3(glm::dot(c0, c0), glm::dot(c1, c1), glm::dot(c2, c2)), Vec3(1e-8f));
    const glm::mat3 normalMatrix(c0 / s2.x, c1 / s2.y, c2 / s2.z);
    for (const Vertex& v : in.mesh->vertices) {
        const Vec3 p = Vec3(m * Vec4(v.position[0], v.position[1], v.position[2], 1));
        Vec3 n = normalMatrix * Vec3(v.normal[0], v.normal[1], v.normal[2]);
        const float length = glm::length(n);
        if (length > 1e-12f) n /= length;
        *out++ = {{p.x, p.y, p.z},
                  {n.x, n.y, n.z},
                  {v.uv[0] * in.uvScale.x + in.uvOffset.x, v.uv[1] * in.uvScale.y + in.uvOffset.y},
                  {in.color.r, in.color.g, in.color.b, in.color.a},
                  {in.emission.x, in.emission.y, in.emission.z}};
    }
}

Vec3 PositionOf(const LitVertex& v) {
    return Vec3(v.position[0], v.position[1], v.position[2]);
}

}  // namespace

void MeshStream::Add(const MeshInstance& in, const Vec3* eye, const void* key) {
    const auto first = static_cast<std::uint32_t>(litVertices_.size());
    // A mirrored model turns the winding inside out; turn it back so culling keeps the outside.
    const bool mirrored = glm::determinant(glm::mat3(in.model)) < 0;
    if (!key) {
        litVertices_.resize(litVertices_.size() + in.mesh->vertices.size());
        Transform(in, litVertices_.data() + first);
        const LitVertex* v = litVertices_.data();
        AddTriangles(
            indices_, *in.mesh, first, mirrored, [v](std::uint32_t i) { return PositionOf(v[i]); }, eye,
            nullptr);
        return;
    }
    bool fresh = false;
    Cached& c = CacheFor(key, fresh);
    if (fresh || !SameInstance(c.instance, in)) {
        c.instance = in;
        c.vertices.resize(in.mesh->vertices.size());
        Transform(in, c.vertices.data());
        // Every triangle, with a corner and its outward normal for the facing test.
        c.triangles.clear();
        AddTriangles(
            c.triangles, *in.mesh, 0, mirrored, [](std::uint32_t) { return Vec3(0); }, nullptr, nullptr);
        c.planes.resize(c.triangles.size() / 3 * 2);
        for (size_t t = 0; t + 2 < c.triangles.size(); t += 3) {
            const Vec3 pa = PositionOf(c.vertices[c.triangles[t]]);
            c.planes[t / 3 * 2] = Vec4(pa, 0);
            c.planes[t / 3 * 2 + 1] = Vec4(glm::cross(PositionOf(c.vertices[c.triangles[t + 1]]) - pa,
                                                      PositionOf(c.vertices[c.triangles[t + 2]]) - pa),
                                           0);
        }
    }
    litVertices_.insert(litVertices_.end(), c.vertices.begin(), c.vertices.end());
    const size_t at = indices_.size();
    indices_.resize(at + c.triangles.size());
    std::uint32_t* index = indices_.data() + at;
    for (size_t t = 0; t + 2 < c.triangles.size(); t += 3) {
        if (eye) {
            const Vec3 pa(c.planes[t / 3 * 2]), n(c.planes[t / 3 * 2 + 1]);
            if (glm::dot(n, *eye - pa) <= 0) continue;
        }
        *index++ = first + c.triangles[t];
        *index++ = first + c.triangles[t + 1];
        *index++ = first + c.triangles[t + 2];
    }
    indices_.resize(static_cast<size_t>(index - indices_.data()));
}

void MeshStream::AddPositions(const MeshData& mesh, const Mat4& m, const Vec3* towards, const void* key) {
    const auto first = static_cast<std::uint32_t>(positions_.size());
    const bool mirrored = glm::determinant(glm::mat3(m)) < 0;
    if (!key) {
        for (const Vertex& v : mesh.vertices)
            positions_.push_back(Vec3(m * Vec4(v.position[0], v.position[1], v.position[2], 1)));
        const Vec3* p = positions_.data();
        AddTriangles(
            indices_, mesh, first, mirrored, [p](std::uint32_t i) { return p[i]; }, nullptr, towards);
        return;
    }
    bool fresh = false;
    Cached& c = CacheFor(key, fresh);
    const bool same = !fresh && c.instance.mesh == &mesh && c.instance.model == m &&
                      c.culled == (towards != nullptr) && (!towards || c.towards == *towards);
    if (!same) {
        c.instance.mesh = &mesh;
        c.instance.model = m;
        c.culled = towards != nullptr;
        c.towards = towards ? *towards : Vec3(0);
        c.positions.clear();
        for (const Vertex& v : mesh.vertices)
            c.positions.push_back(Vec3(m * Vec4(v.position[0], v.position[1], v.position[2], 1)));
        c.triangles.clear();
        const Vec3* p = c.positions.data();
        AddTriangles(
            c.triangles, mesh, 0, mirrored, [p](std::uint32_t i) { return p[i]; }, nullptr, towards);
    }
    positions_.insert(positions_.end(), c.positions.begin(), c.positions.end());
    const size_t at = indices_.size();
    indices_.resize(at + c.triangles.size());
    for (size_t i = 0; i < c.triangles.size(); ++i)
        indices_[at + i] = first + c.triangles[i];
}

void MeshStream::Upload() {
    glBindVertexArray(vao_);
    if (lit_)
        vertexBuffer_.Upload(litVertices_.data(), litVertices_.size() * sizeof(LitVertex));
    else
        vertexBuffer_.Upload(positions_.data(), positions_.size() * sizeof(Vec3));
    indexBuffer_.Upload(indices_.data(), indices_.size() * sizeof(std::uint32_t));
    glBindVertexArray(0);
}

void MeshStream::Draw(GLsizei firstIndex, GLsizei count) const {
    if (count <= 0) return;
    glBindVertexArray(vao_);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<size_t>(firstIndex) * sizeof(std::uint32_t)));
}

}  // namespace engine::gfx
