/*
 * Builds the primitive meshes by name. Shape functions describe surfaces to a Builder, which
 * stores the vertices and orders each triangle by its corner normals, so the shapes need correct
 * normals but not a correct corner order. BuildPrimitive picks the shape, takes the finished mesh
 * out of the Builder and, for solids, has FindEdges work out the edges from the final triangles.
 */
#include "engine/gfx/Meshes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <map>
#include <tuple>

namespace engine::gfx {

namespace {

using glm::vec2;
using glm::vec3;

// Collects one mesh. Every Quad, Grid and Disc adds vertices of its own, so faces that touch keep
// separate normals and texture coordinates.
class Builder {
  public:
    std::uint32_t Add(const vec3& p, const vec3& n, const vec2& uv) {
        mesh_.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {uv.x, uv.y}});
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }
    // Winds the triangle so it faces along the normals of its corners.
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        // Reads the corners back from the mesh, so they must have been added first. If the cross
        // product points against the summed normals, swapping two corners turns the triangle
        // round.
        const vec3 pa = P(a), pb = P(b), pc = P(c);
        const vec3 n = N(a) + N(b) + N(c);
        if (glm::dot(glm::cross(pb - pa, pc - pa), n) < 0) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }
    // A flat quad, corners in order around it.
    void Quad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec3& n) {
        // The quad is split along the diagonal from a to c, so the corners must go round it and
        // not cross over.
        const std::uint32_t i0 = Add(a, n, {0, 0}), i1 = Add(b, n, {1, 0}), i2 = Add(c, n, {1, 1}),
                            i3 = Add(d, n, {0, 1});
        Triangle(i0, i1, i2);
        Triangle(i0, i2, i3);
    }
    // A grid of (rows + 1) x (columns + 1) vertices from a surface function, smooth normals.
    void Grid(int rows, int columns, const std::function<void(float u, float v, vec3& p, vec3& n)>& at) {
        const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
        // Both loops include the end value. On a closed shape the last column repeats the
        // positions of the first but with u = 1, so the texture does not run backwards across the
        // seam.
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= columns; ++c) {
                const float u = static_cast<float>(c) / static_cast<float>(columns);
                const float v = static_cast<float>(r) / static_cast<float>(rows);
                vec3 p, n;
                at(u, v, p, n);
                Add(p, n, {u, v});
            }
        const auto stride = static_cast<std::uint32_t>(columns + 1);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                // Vertices lie row by row: with 8 columns the stride is 9, and the cell in row 1,
                // column 2 starts at first + 11.
                const std::uint32_t i =
                    first + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(c);
                // Skip triangles that collapse at a pole.
                if (glm::length(P(i) - P(i + 1)) > 1e-6f) Triangle(i, i + 1, i + stride + 1);
                // Each of a cell's two triangles is tested by its own edge along the row. At a
                // bottom pole the first one collapses, at a top pole the second, and the other is
                // kept.
                if (glm::length(P(i + stride) - P(i + stride + 1)) > 1e-6f)
                    Triangle(i, i + stride + 1, i + stride);
            }
    }
    // A flat disc at height y facing up or down.
    void Disc(float y, float radius, int segments, bool up) {
        const vec3 n(0, up ? 1.0f : -1.0f, 0);
        const std::uint32_t centre = Add({0, y, 0}, n, {0.5f, 0.5f});
        const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
        // The rim's start is added twice, at angle 0 and at a full turn, so the last segment needs
        // no wrap to the first index.
        for (int s = 0; s <= segments; ++s) {
            const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
            Add({std::cos(a) * radius, y, std::sin(a) * radius}, n,
                {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        }
        for (int s = 0; s < segments; ++s)
            Triangle(centre, first + static_cast<std::uint32_t>(s),
                     first + static_cast<std::uint32_t>(s) + 1);
    }
    // Moves the mesh out, so it is the last call on a Builder.
    MeshData Take() { return std::move(mesh_); }

  private:
    vec3 P(std::uint32_t i) const {
        const auto& v = mesh_.vertices[i];
        return {v.position[0], v.position[1], v.position[2]};
    }
    vec3 N(std::uint32_t i) const {
        const auto& v = mesh_.vertices[i];
        return {v.normal[0], v.normal[1], v.normal[2]};
    }
    MeshData mesh_;
};

// The six faces of the unit cube, each shrunk to reach `half` from its middle.
void CubeFaces(Builder& b, float half) {
    // The other two axes follow by wrapping round: for axis 2 they are 0 and 1. The face stays 0.5
    // from the middle whatever `half` is, so a smaller value leaves a gap around it for the bevel.
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            vec3 n(0), u(0), v(0);
            n[axis] = sign;
            u[(axis + 1) % 3] = half;
            v[(axis + 2) % 3] = half;
            const vec3 c = n * 0.5f;
            b.Quad(c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
}

void Box(Builder& b) {
    CubeFaces(b, 0.5f);
}

// The unit cube with its edges and corners cut at 45 degrees by `cut`: six faces, a strip along
// each edge and a triangle at each corner, so light catches the edges and no box reads raw.
void BevelBox(Builder& b, float cut) {
    // A cut of 0.09 leaves faces that reach 0.41 from their middle.
    const float h = 0.5f, in = 0.5f - cut;
    auto at = [](int axis, float value, vec3 p) {
        p[axis] = value;
        return p;
    };
    CubeFaces(b, in);
    for (int a = 0; a < 3; ++a)
        for (int c = a + 1; c < 3; ++c) {
            // The axes sum to 3, so this is the one left over, along which the edge runs: 0 and 2
            // leave 1. Three pairs with four sign combinations make the twelve edges.
            const int d = 3 - a - c;
            for (float sa : {-1.0f, 1.0f})
                for (float sc : {-1.0f, 1.0f}) {
                    vec3 n(0);
                    n[a] = sa;
                    n[c] = sc;
                    vec3 onA(0), onC(0);
                    onA[a] = sa * h;
                    onA[c] = sc * in;
                    onC[a] = sa * in;
                    onC[c] = sc * h;
                    // The strip's long sides lie exactly on the rims of the two neighbouring
                    // faces, which closes the gap between them.
                    b.Quad(at(d, -in, onA), at(d, in, onA), at(d, in, onC), at(d, -in, onC),
                           glm::normalize(n));
                }
        }
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) {
                const vec3 s(sx, sy, sz), n = glm::normalize(s);
                // C++ may evaluate the three Adds in any order. The vertex numbers can then
                // differ, but each index still belongs to its corner, and Triangle fixes the
                // winding.
                b.Triangle(b.Add(vec3(h, in, in) * s, n, {0, 0}), b.Add(vec3(in, h, in) * s, n, {1, 0}),
                           b.Add(vec3(in, in, h) * s, n, {0, 1}));
            }
}

// The ramp: full height at +z, down to nothing at -z, inside the unit cube.
void Wedge(Builder& b) {
    const float h = 0.5f;
    b.Quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    b.Quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    // The slope rises equally along y and z, so (0, 1, -1) is perpendicular to it.
    b.Quad({-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, glm::normalize(vec3(0, 1, -1)));
    for (float x : {-h, h}) {
        const vec3 n(x > 0 ? 1.0f : -1.0f, 0, 0);
        b.Triangle(b.Add({x, -h, -h}, n, {0, 0}), b.Add({x, -h, h}, n, {1, 0}), b.Add({x, h, h}, n, {1, 1}));
    }
}

void Sphere(Builder& b, int segments, float radius, float lift, bool upperHalf, bool lowerHalf) {
    // v runs from the bottom pole (0) to the top pole (1).
    const float v0 = lowerHalf ? 0.0f : 0.5f, v1 = upperHalf ? 1.0f : 0.5f;
    // A half gets half the rings, 6 instead of 12 at 24 segments, so the spacing between rings
    // stays the same. `lift` applies to halves alone and moves them apart, the upper one up and
    // the lower one down.
    const int rings = (lowerHalf && upperHalf) ? segments / 2 : segments / 4;
    const float offset = upperHalf == lowerHalf ? 0.0f : upperHalf ? lift : -lift;
    b.Grid(rings, segments, [&](float u, float v, vec3& p, vec3& n) {
        const float theta = glm::pi<float>() * (v0 + (v1 - v0) * v);  // from the bottom
        const float phi = glm::two_pi<float>() * u;
        n = vec3(std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi));
        p = n * radius + vec3(0, offset, 0);
    });
}

// A side wall open at both ends; the caller closes it with discs or half spheres.
void Tube(Builder& b, int segments, float radius, float bottom, float top) {
    b.Grid(1, segments, [&](float u, float v, vec3& p, vec3& n) {
        const float phi = glm::two_pi<float>() * u;
        n = vec3(std::cos(phi), 0, std::sin(phi));
        p = vec3(n.x * radius, bottom + (top - bottom) * v, n.z * radius);
    });
}

void Cone(Builder& b, int segments) {
    const float r = 0.5f, h = 1.0f;
    // The side runs r inwards for h upwards, so an outward normal of 1 needs r / h = 0.5 upwards
    // to be perpendicular to it.
    const float slope = r / h;
    b.Grid(1, segments, [&](float u, float v, vec3& p, vec3& n) {
        const float phi = glm::two_pi<float>() * u;
        n = glm::normalize(vec3(std::cos(phi), slope, std::sin(phi)));
        // At v = 1 the radius is 0: the top vertices all meet at the tip, each with its own
        // normal, and Grid drops the collapsed triangle of each segment.
        const float radius = r * (1 - v);
        p = vec3(std::cos(phi) * radius, -0.5f + h * v, std::sin(phi) * radius);
    });
    b.Disc(-0.5f, r, segments, false);
}

// The edges between faces that are not in one plane, each with the normals on both sides.
// Corners are matched by position: the faces of a flat-shaded solid have corners of their own.
void FindEdges(MeshData& mesh) {
    using Key = std::tuple<long, long, long>;
    // Rounding to steps of 0.0001 lets corners match although computed differently, such as a seam
    // at angle 0 and at a full turn.
    auto key = [](const float* p) {
        return Key(std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f), std::lround(p[2] * 1e4f));
    };
    struct Sides {
        vec3 a, b;
        std::vector<vec3> normals;
    };
    std::map<std::pair<Key, Key>, Sides> sides;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const float* p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = mesh.vertices[mesh.indices[t + static_cast<size_t>(i)]].position;
        const vec3 a(p[0][0], p[0][1], p[0][2]), b(p[1][0], p[1][1], p[1][2]), c(p[2][0], p[2][1], p[2][2]);
        const vec3 cross = glm::cross(b - a, c - a);
        // A triangle without area has no normal to normalise.
        if (glm::length(cross) < 1e-9f) continue;
        const vec3 n = glm::normalize(cross);
        for (int i = 0; i < 3; ++i) {
            const float* u = p[i];
            const float* v = p[(i + 1) % 3];
            Key ku = key(u), kv = key(v);
            // Two neighbouring triangles run along their common edge in opposite directions.
            // Ordering the ends by key puts both under one entry.
            const bool swap = kv < ku;
            auto& s = sides[swap ? std::make_pair(kv, ku) : std::make_pair(ku, kv)];
            if (s.normals.empty()) {
                s.a = swap ? vec3(v[0], v[1], v[2]) : vec3(u[0], u[1], u[2]);
                s.b = swap ? vec3(u[0], u[1], u[2]) : vec3(v[0], v[1], v[2]);
            }
            s.normals.push_back(n);
        }
    }
    for (const auto& [k, s] : sides) {
        // Anything but two triangles is an open border or an ambiguous edge. The limit of 0.9999
        // is an angle of about 0.8 degrees, which drops the diagonals inside quads but keeps the
        // 15 degree steps of a 24-sided cylinder.
        if (s.normals.size() != 2 || glm::dot(s.normals[0], s.normals[1]) > 0.9999f) continue;
        mesh.edges.push_back({{s.a.x, s.a.y, s.a.z},
                              {s.b.x, s.b.y, s.b.z},
                              {s.normals[0].x, s.normals[0].y, s.normals[0].z},
                              {s.normals[1].x, s.normals[1].y, s.normals[1].z}});
    }
}

}  // namespace

MeshData BuildPrimitive(std::string_view name, int segments) {
    // Rounds down to a multiple of four, so 30 becomes 28, and anything below 8 becomes 8. The
    // ring counts in Sphere then divide evenly.
    segments = std::max(segments / 4 * 4, 8);
    Builder b;
    if (name == "Cube") {
        Box(b);
    } else if (name == "BevelCube") {
        BevelBox(b, 0.09f);
    } else if (name == "Wedge") {
        Wedge(b);
    } else if (name == "Sphere") {
        Sphere(b, segments, 0.5f, 0, true, true);
    } else if (name == "Capsule") {
        // The halves have radius 0.5 and are moved 0.5 from the origin, so their rims meet the
        // tube's ends at -0.5 and 0.5 and the poles reach -1 and 1.
        Sphere(b, segments, 0.5f, 0.5f, true, false);
        Sphere(b, segments, 0.5f, 0.5f, false, true);
        Tube(b, segments, 0.5f, -0.5f, 0.5f);
    } else if (name == "Cylinder") {
        Tube(b, segments, 0.5f, -1, 1);
        b.Disc(1, 0.5f, segments, true);
        b.Disc(-1, 0.5f, segments, false);
    } else if (name == "Cone") {
        Cone(b, segments);
    } else if (name == "Plane") {
        b.Quad({-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0});
    } else if (name == "Quad") {
        b.Quad({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
    }
    MeshData mesh = b.Take();
    // Plane and Quad are open: their outline has a face on one side only and their diagonal is
    // flat, so there is no edge to find.
    if (name != "Plane" && name != "Quad") FindEdges(mesh);
    return mesh;
}

}  // namespace engine::gfx
