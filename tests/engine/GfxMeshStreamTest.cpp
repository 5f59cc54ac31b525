#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

}  // namespace

namespace {

void ExpectSameStream(const MeshStream& kept, const MeshStream& fresh, int frame) {
    ASSERT_EQ(kept.Indices(), fresh.Indices()) << "frame " << frame;
    ASSERT_EQ(kept.Positions(), fresh.Positions()) << "frame " << frame;
    ASSERT_EQ(kept.LitVertices().size(), fresh.LitVertices().size()) << "frame " << frame;
    for (size_t i = 0; i < kept.LitVertices().size(); ++i) {
        const LitVertex &a = kept.LitVertices()[i], &b = fresh.LitVertices()[i];
        // Every attribute, bit for bit.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(LitVertex)), 0) << "frame " << frame << " vertex " << i;
    }
}

// Kept vertices must follow every change a frame may bring (the mesh moves, turns mirrored,
// changes colour, scrolls its texture, becomes another mesh; the eye and the light move), so a
// stream with keys reads exactly like one built afresh each frame.
TEST(MeshStream, KeptVerticesFollowEveryChangeOfTheInstance) {
    const MeshData cube = BuildPrimitive("Cube"), cone = BuildPrimitive("Cone");
    const int kStill = 1, kMoving = 2;  // the keys: two renderers
    MeshStream kept, fresh, keptCasters, freshCasters;
    for (int frame = 0; frame < 12; ++frame) {
        MeshInstance still, moving;
        still.mesh = &cube;
        still.model = glm::translate(Mat4(1), Vec3(2, 0, 5));
        moving.mesh = frame >= 11 ? &cone : &cube;
        // It moves on frames 2 and 3 and turns mirrored on 4 and 5; from 7 on one more thing
        // changes each frame with the model standing still.
        const float at = static_cast<float>(std::clamp(frame, 1, 3));
        moving.model = glm::rotate(glm::translate(Mat4(1), Vec3(0, 0, at)), 0.3f * at, Vec3(0, 1, 0));
        if (frame == 4 || frame == 5) moving.model = glm::scale(moving.model, Vec3(-1, 1, 1));
        if (frame >= 7) moving.color = engine::Color(1, 0, 0, 1);
        if (frame >= 8) moving.uvOffset = {0.5f, 0};
        if (frame >= 9) moving.uvScale = {2, 1};
        if (frame >= 10) moving.emission = {0, 1, 0};
        // The eye goes round the still cube: it must show other faces though it never moves.
        const Vec3 eye(2 + 10 * std::sin(frame * 0.9f), 3, 5 + 10 * std::cos(frame * 0.9f));
        const Vec3 light = glm::normalize(Vec3(std::sin(frame * 0.5f), 1, 0.2f));
        for (MeshStream* s : {&kept, &fresh, &keptCasters, &freshCasters})
            s->Clear();
        kept.Add(still, &eye, &kStill);
        kept.Add(moving, &eye, &kMoving);
        fresh.Add(still, &eye);
        fresh.Add(moving, &eye);
        keptCasters.AddPositions(*still.mesh, still.model, &light, &kStill);
        keptCasters.AddPositions(*moving.mesh, moving.model, frame % 3 ? &light : nullptr, &kMoving);
        freshCasters.AddPositions(*still.mesh, still.model, &light);
        freshCasters.AddPositions(*moving.mesh, moving.model, frame % 3 ? &light : nullptr);
        ExpectSameStream(kept, fresh, frame);
        ExpectSameStream(keptCasters, freshCasters, frame);
    }
}

}  // namespace
