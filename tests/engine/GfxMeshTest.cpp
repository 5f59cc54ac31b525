#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/gfx/Meshes.h"
#include "engine/render/Renderers.h"

using engine::gfx::BuildPrimitive;
using engine::gfx::Edge;
using engine::gfx::MeshData;
using glm::vec3;

namespace {

struct Primitive {
    const char* name;
    vec3 min, max;  // bounding box
    bool closed;    // a solid: its outward normals cancel out over the surface
    bool round;     // curved around: built with a number of segments
};

void PrintTo(const Primitive& p, std::ostream* os) {
    *os << p.name;
}

vec3 P(const MeshData& m, std::uint32_t i) {
    const auto& v = m.vertices[i];
    return {v.position[0], v.position[1], v.position[2]};
}
vec3 N(const MeshData& m, std::uint32_t i) {
    const auto& v = m.vertices[i];
    return {v.normal[0], v.normal[1], v.normal[2]};
}

class PrimitiveMesh : public ::testing::TestWithParam<Primitive> {};

// A mesh of `p` with the right box, unit normals, outward winding and (solids) no gaps; no more
// vertices than the finer level before it, fewer when it is round.
void Check(const Primitive& p, const MeshData& m, size_t& finer) {
    ASSERT_FALSE(m.indices.empty());
    if (finer > 0) {
        if (p.round) {
            EXPECT_LT(m.vertices.size(), finer);
        } else {
            EXPECT_EQ(m.vertices.size(), finer);
        }
    }
    finer = m.vertices.size();
    ASSERT_EQ(m.indices.size() % 3, 0u);
    vec3 lo(1e9f), hi(-1e9f);
    for (std::uint32_t i = 0; i < m.vertices.size(); ++i) {
        lo = glm::min(lo, P(m, i));
        hi = glm::max(hi, P(m, i));
        EXPECT_NEAR(glm::length(N(m, i)), 1.0f, 1e-4f) << "vertex " << i;
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(lo[a], p.min[a], 1e-4f) << "axis " << a;
        EXPECT_NEAR(hi[a], p.max[a], 1e-4f) << "axis " << a;
    }
    vec3 sum(0);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const std::uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        ASSERT_LT(std::max({a, b, c}), m.vertices.size());
        const vec3 face = glm::cross(P(m, b) - P(m, a), P(m, c) - P(m, a));
        // Counter-clockwise seen from the side the normals point to; the camera culls on this.
        EXPECT_GT(glm::dot(face, N(m, a) + N(m, b) + N(m, c)), 0) << "triangle " << t / 3;
        sum += face;
    }
    if (p.closed) {
        EXPECT_NEAR(glm::length(sum), 0, 1e-3f);
    }
}

// At every level of detail the renderer uses (round shapes drawn small get fewer segments).
TEST_P(PrimitiveMesh, HasUnitSizeOutwardNormalsAndWindingAtEveryDetail) {
    const Primitive& p = GetParam();
    EXPECT_TRUE(engine::MeshRenderer::IsPrimitive(p.name));
    size_t finer = 0;
    for (int segments : {24, 12, 8}) {
        SCOPED_TRACE(testing::Message() << segments << " segments");
        Check(p, BuildPrimitive(p.name, segments), finer);
    }
}

const Primitive kPrimitives[] = {
    {"Cube", vec3(-0.5f), vec3(0.5f), true, false},
    {"BevelCube", vec3(-0.5f), vec3(0.5f), true, false},
    {"Wedge", vec3(-0.5f), vec3(0.5f), true, false},
    {"Sphere", vec3(-0.5f), vec3(0.5f), true, true},
    {"Capsule", vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f), true, true},
    {"Cylinder", vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f), true, true},
    {"Cone", vec3(-0.5f), vec3(0.5f), true, true},
    {"Plane", vec3(-5, 0, -5), vec3(5, 0, 5), false, false},
    {"Quad", vec3(-0.5f, -0.5f, 0), vec3(0.5f, 0.5f, 0), false, false},
};

INSTANTIATE_TEST_SUITE_P(Gfx, PrimitiveMesh, ::testing::ValuesIn(kPrimitives),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrimitiveMeshes, TheWedgeSlopesDownTowardsMinusZAndOthersAreEmpty) {
    const MeshData wedge = BuildPrimitive("Wedge");
    for (std::uint32_t i = 0; i < wedge.vertices.size(); ++i) {
        const vec3 p = P(wedge, i);
        // No point above the ramp from (y -0.5 at z -0.5) to (y 0.5 at z 0.5).
        EXPECT_LE(p.y, p.z + 1e-5f);
    }
    EXPECT_TRUE(BuildPrimitive("Meshes/Tank.obj").vertices.empty());
    EXPECT_TRUE(BuildPrimitive("").indices.empty());
}

TEST(PrimitiveMeshes, TheQuadFacesMinusZAndThePlaneUp) {
    const MeshData quad = BuildPrimitive("Quad");
    const MeshData plane = BuildPrimitive("Plane");
    EXPECT_EQ(N(quad, 0), vec3(0, 0, -1));
    EXPECT_EQ(N(plane, 0), vec3(0, 1, 0));
}

}  // namespace

namespace {

// The edges outlines are drawn along: where faces of a solid meet at an angle, each between
// two faces of different normals; none on flat shapes.
TEST(PrimitiveMeshes, SolidsListTheirCreasesOnce) {
    const struct {
        const char* name;
        size_t edges;
    } kCases[] = {{"Cube", 12}, {"BevelCube", 48}, {"Wedge", 9}, {"Plane", 0}, {"Quad", 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const MeshData mesh = BuildPrimitive(c.name);
        EXPECT_EQ(mesh.edges.size(), c.edges);
        for (const Edge& e : mesh.edges) {
            const vec3 n1(e.n1[0], e.n1[1], e.n1[2]), n2(e.n2[0], e.n2[1], e.n2[2]);
            EXPECT_LT(glm::dot(n1, n2), 0.9999f);
            EXPECT_GT(glm::length(vec3(e.a[0], e.a[1], e.a[2]) - vec3(e.b[0], e.b[1], e.b[2])), 1e-4f);
        }
    }
    // A round solid: every ring and every seam between its sides, no edge twice.
    const MeshData cylinder = BuildPrimitive("Cylinder", 8);
    EXPECT_EQ(cylinder.edges.size(), 8u * 3);  // the sides' seams and the rims of both caps
}

}  // namespace
