/*
 * Checks that the texture offset grows by rate times scaled time and reaches the material of
 * whichever drawing component is present. Each case builds one object with an image, a mesh
 * renderer, both or neither, steps a number of frames and compares the component's own offset and
 * then the materials' with it. A separate test covers enabling the component late.
 */
#include "game/ui/ScrollingUVs.h"

#include <string>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using engine::Vec2;
using nlohmann::json;

struct ScrollCase {
    const char* name;
    bool image;
    bool renderer;
    Vec2 rate;
    const char* texture;  // null: the default "_MainTex"
    float timeScale;
    int frames;
    Vec2 expected;
};

void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrollingUVsTest : public TestWorld, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollingUVsTest, OffsetGrowsByRateTimesScaledTime) {
    const ScrollCase& c = GetParam();
    json fields = {{"_uvAnimationRate", {c.rate.x, c.rate.y}}};
    // Left out when null, so that the component's own default slot name is what gets tested.
    if (c.texture) fields["_textureName"] = c.texture;
    json components = json::array();
    if (c.image) components.push_back({{"type", "Image"}});
    if (c.renderer) components.push_back({{"type", "MeshRenderer"}});
    components.push_back({{"type", "Vellicor::ScrollingUVs"}, {"fields", fields}});
    engine::SceneObject* o = Build({{"name", "Shine"}, {"components", components}});
    ASSERT_TRUE(o);
    // The scale is set before the first step, so the whole run uses it.
    world.GetClock().timeScale = c.timeScale;

    // The offset is rate x frames / 60 x timeScale. SlowMotion gives 1 x 120 / 60 x 0.5 = 1, and
    // Renderer gives -2 x 60 / 60 x 1 = -2 on y.
    world.StepFrames(c.frames);
    const Vec2 offset = o->GetComponent<ScrollingUVs>()->Offset();
    EXPECT_NEAR(offset.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(offset.y, c.expected.y, 1e-4f);
    const std::string slot = c.texture ? c.texture : "_MainTex";
    if (c.image) {
        // The material must hold exactly the component's value, so no tolerance is used here.
        EXPECT_EQ(o->GetComponent<engine::Image>()->GetMaterial()->GetTextureOffset(slot), offset);
    }
    if (c.renderer) {
        EXPECT_EQ(o->GetComponent<engine::MeshRenderer>()->GetMaterial()->GetTextureOffset(slot), offset);
    }
}

// With neither drawing component there is no material to write to, yet the offset must still
// advance, to 3 after one second at rate 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollingUVsTest,
    ::testing::Values(ScrollCase{"DefaultRateOnImage", true, false, {1, 0}, nullptr, 1, 150, {2.5f, 0}},
                      ScrollCase{"Renderer", false, true, {0.5f, -2}, "_DetailTex", 1, 60, {0.5f, -2}},
                      ScrollCase{"Both", true, true, {1, 1}, nullptr, 1, 30, {0.5f, 0.5f}},
                      ScrollCase{"SlowMotion", true, false, {1, 0}, nullptr, 0.5f, 120, {1, 0}},
                      ScrollCase{"NeitherOnlyAdvances", false, false, {3, 0}, nullptr, 1, 60, {3, 0}},
                      // No wrapping: the offset keeps growing past 1.
                      ScrollCase{"Long", true, false, {1, 0}, nullptr, 1, 600, {10, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestWorld, ScrollingUVsStandsStillWhileDisabled) {
    engine::SceneObject* o = Build(
        {{"name", "Shine"},
         {"components", {{{"type", "Image"}}, {{"type", "Vellicor::ScrollingUVs"}, {"enabled", false}}}}});
    ASSERT_TRUE(o);
    auto* scroll = o->GetComponent<ScrollingUVs>();
    world.StepFrames(30);
    EXPECT_EQ(scroll->Offset(), Vec2(0));
    EXPECT_EQ(o->GetComponent<engine::Image>()->GetMaterial()->GetTextureOffset("_MainTex"), Vec2(0));
    scroll->SetEnabled(true);
    world.StepFrames(30);
    // The 30 frames spent disabled are not made up: 60 frames have passed in all, but only the
    // last 30 count, giving 0.5 and not 1.
    EXPECT_NEAR(scroll->Offset().x, 0.5f, 1e-4f);
}

}  // namespace
}  // namespace Vellicor::testing
