#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <ostream>

#include "engine/gfx/MeshStream.h"

using engine::Mat4;
using engine::Vec3;
using engine::gfx::BuildPrimitive;
using engine::gfx::LitVertex;
using engine::gfx::MeshData;
using engine::gfx::MeshInstance;
using engine::gfx::MeshStream;

namespace {

struct Pose {
    const char* name;
    Vec3 scale;
};

void PrintTo(const Pose& p, std::ostream* os) {
    *os << p.name;
}

Vec3 P(const LitVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}
Vec3 N(const LitVertex& v) {
    return {v.normal[0], v.normal[1], v.normal[2]};
}

class StreamedCube : public ::testing::TestWithParam<Pose> {};

// Back faces are culled, so a streamed triangle must wind around its outward normal, mirrored or
// not, and the normals must stay unit length and point away from the centre.
TEST_P(StreamedCube, KeepsOutwardNormalsAndWindingInTheWorld) {
    const MeshData cube = BuildPrimitive("Cube");
    const Vec3 at(3, 1, -2);
    MeshInstance in;
    in.mesh = &cube;
    in.model = glm::scale(glm::rotate(glm::translate(Mat4(1), at), 0.7f, Vec3(0, 1, 0)), GetParam().scale);
    MeshStream stream;
    stream.Add(in);
    const auto& v = stream.LitVertices();
    const auto& index = stream.Indices();
    ASSERT_EQ(v.size(), cube.vertices.size());
    ASSERT_EQ(index.size(), cube.indices.size());
    for (size_t t = 0; t < index.size(); t += 3) {
        const LitVertex &a = v[index[t]], &b = v[index[t + 1]], &c = v[index[t + 2]];
        const Vec3 n = N(a);
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
        EXPECT_GT(glm::dot(glm::cross(P(b) - P(a), P(c) - P(a)), n), 0) << "triangle " << t / 3;
        EXPECT_GT(glm::dot((P(a) + P(b) + P(c)) / 3.0f - at, n), 0) << "triangle " << t / 3;
    }
}

const Pose kPoses[] = {
    {"plain", {1, 1, 1}},
    {"stretched", {4, 0.5f, 2}},
    {"mirrored", {-1, 1, 1}},
    {"mirroredTwice", {-1, -2, 1}},
};
INSTANTIATE_TEST_SUITE_P(Gfx, StreamedCube, ::testing::ValuesIn(kPoses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshStream, CarriesTheRenderersColourTextureOffsetAndEmission) {
    const MeshData quad = BuildPrimitive("Quad");
    MeshInstance in;
    in.mesh = &quad;
    in.color = engine::Color(0.2f, 0.4f, 0.6f, 0.5f);
    in.uvOffset = {0.25f, -1};
    in.uvScale = {2, 3};
    in.emission = {0.1f, 0, 0.3f};
    MeshStream stream;
    stream.Add(in);
    stream.Add(in);  // a second mesh indexes its own vertices
    ASSERT_EQ(stream.LitVertices().size(), 2 * quad.vertices.size());
    for (size_t i = 0; i < quad.vertices.size(); ++i) {
        const LitVertex& v = stream.LitVertices()[i];
        EXPECT_FLOAT_EQ(v.uv[0], quad.vertices[i].uv[0] * 2 + 0.25f);
        EXPECT_FLOAT_EQ(v.uv[1], quad.vertices[i].uv[1] * 3 - 1);
        EXPECT_FLOAT_EQ(v.color[3], 0.5f);
        EXPECT_FLOAT_EQ(v.emission[2], 0.3f);
    }
    for (size_t i = quad.indices.size(); i < stream.Indices().size(); ++i)
        EXPECT_GE(stream.Indices()[i], quad.vertices.size());
    stream.Clear();
    EXPECT_EQ(stream.IndexCount(), 0);
}

}  // namespace

namespace {

// What culling would drop never reaches the driver: seen from straight ahead, a cube shows one
// face; lit from straight above, it casts from its top; mirrored, the same faces remain.
TEST(MeshStream, KeepsOnlyTheTrianglesFacingTheEyeOrTheLight) {
    const MeshData cube = BuildPrimitive("Cube");
    for (const Vec3 scale : {Vec3(1, 1, 1), Vec3(-1, 1, 1)}) {
        MeshInstance in;
        in.mesh = &cube;
        in.model = glm::scale(Mat4(1), scale);
        const Vec3 eye(0, 0, -10), up(0, 1, 0);
        MeshStream seen, cast;
        seen.Add(in, &eye);
        cast.AddPositions(cube, in.model, &up);
        ASSERT_EQ(seen.IndexCount(), 6);
        ASSERT_EQ(cast.IndexCount(), 6);
        for (std::uint32_t i : seen.Indices())
            EXPECT_FLOAT_EQ(seen.LitVertices()[i].position[2], -0.5f);
        for (std::uint32_t i : cast.Indices())
            EXPECT_FLOAT_EQ(cast.Positions()[i].y, 0.5f);
    }
}

// The faces the sun reaches inside its box keep the shadow lookup; those turned from it, or every
// face when there is no shadow map, go to the second list, none lost.
TEST(MeshStream, SplitsOffTheTrianglesNoShadowCanFallOn) {
    const MeshData cube = BuildPrimitive("Cube");
    MeshInstance in;
    in.mesh = &cube;
    const engine::gfx::SunShadow sun{glm::ortho(-5.0f, 5.0f, -5.0f, 5.0f, -5.0f, 5.0f), Vec3(0, 1, 0), true};
    const engine::gfx::SunShadow none{Mat4(1), Vec3(0, 1, 0), false};
    MeshStream lit, unlit;
    lit.Add(in, nullptr, &sun);
    unlit.Add(in, nullptr, &none);
    // The sun is straight above: only the top face can be shaded.
    ASSERT_EQ(lit.IndexCount(), 6);
    EXPECT_EQ(lit.UnshadowedIndexCount(), 30);
    for (std::uint32_t i : lit.Indices())
        EXPECT_FLOAT_EQ(lit.LitVertices()[i].position[1], 0.5f);
    EXPECT_EQ(unlit.IndexCount(), 0);
    EXPECT_EQ(unlit.UnshadowedIndexCount(), 36);
}

}  // namespace
