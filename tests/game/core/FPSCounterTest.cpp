/*
 * Steps a world by one frame of a given real length and checks the text that the counter writes
 * into the label on the same object.
 */
#include "game/core/FPSCounter.h"

#include <gtest/gtest.h>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

struct FrameCase {
    float unscaledDeltaTime;
    const char* shown;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.unscaledDeltaTime << " s frames as \"" << c.shown << "\"";
}

class FPSCounterTest : public TestWorld, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FPSCounterTest, ShowsTheWholePartOfTheFrameRate) {
    engine::SceneObject& o = world.CreateObject("Fps");
    auto& label = o.AddComponent<engine::TextLabel>();
    label.SetText("before");
    o.AddComponent<FPSCounter>();
    // On scaled time the 0.016 s frame would count as 0.004 s and show 250.
    world.GetClock().timeScale = 0.25f;  // real time counts
    world.Step(GetParam().unscaledDeltaTime);
    EXPECT_EQ(label.Text(), GetParam().shown);
}

// 0.016 s gives 62.5, cut to 62. A frame of zero length has no rate and leaves the old text.
INSTANTIATE_TEST_SUITE_P(Frames, FPSCounterTest,
                         ::testing::Values(FrameCase{0.016f, "FPS: 62"}, FrameCase{0.1f, "FPS: 10"},
                                           FrameCase{0.03f, "FPS: 33"}, FrameCase{1.0f / 60.0f, "FPS: 60"},
                                           FrameCase{0.0f, "before"}));

}  // namespace
}  // namespace Vellicor::testing
