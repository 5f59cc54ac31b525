/*
 * Checks the rocking motion of UIControls for several values of _positiveSwitch, from a single
 * parameterised test. Each case builds one object, steps it for 200 frames and reduces its z angle
 * to the time of the first move and the angles where the motion turned back. Those are then
 * compared with the side, size and start time the case expects, and the log with the warning it
 * should or should not give.
 */
#include "game/ui/UIControls.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using Json = nlohmann::json;

struct SwingCase {
    const char* name;
    int64_t positiveSwitch;
    int firstSide;  // sign of the first swing; 0: never moves
    bool warns;
};

// GoogleTest finds this overload by name and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo(const SwingCase& c, std::ostream* os) {
    *os << c.name;
}

class UIControlsTest : public TestWorld, public ::testing::WithParamInterface<SwingCase> {};

TEST_P(UIControlsTest, SwingsAlternatelyEveryHalfSecondAfterOne) {
    const SwingCase& c = GetParam();
    Build({{"name", "Rocker"},
           // A tilted element shows that no side means no motion at all.
           {"node", {{"rotation", {0, 0, c.firstSide == 0 ? 10 : 0}}}},
           {"components",
            Json::array({{{"type", "UIControls"}, {"fields", {{"_positiveSwitch", c.positiveSwitch}}}}})}});
    engine::SceneNode& node = Find("Rocker")->Node();
    const engine::Quat authored = node.LocalRotation();

    // Each swing turns one way until the next one turns back: the turning points are where the
    // swings ended.
    std::vector<float> extremes;
    // Stays negative until the rotation first differs from the authored one, which is how the
    // unmoving case is recognised.
    double firstMove = -1;
    float previous = SignedZ(node);
    float direction = 0;
    for (int frame = 0; frame < 200; ++frame) {  // 3.33 s: swings at about 1.0, 1.5, 2.0, 2.5 and 3.0 s
        world.Step(kFrame);
        const float z = SignedZ(node);
        if (node.LocalRotation() != authored && firstMove < 0) firstMove = world.GetClock().time;
        const float change = z - previous;
        // Tiny changes are skipped, so rounding noise while the element rests is not taken for a
        // turn.
        if (std::abs(change) > 1e-5f) {
            // The previous angle is the extreme, since the current one is already on its way back.
            // A last swing with no turn after it is not recorded.
            if (direction != 0 && (change > 0) != (direction > 0)) extremes.push_back(previous);
            direction = change;
        }
        previous = z;
    }
    EXPECT_EQ(CountLogLines("UIControls on \"Rocker\": _positiveSwitch"), c.warns ? 1u : 0u) << LogText();
    if (c.firstSide == 0) {
        EXPECT_LT(firstMove, 0) << "moved at " << firstMove << " s";
        EXPECT_EQ(node.LocalRotation(), authored);
        return;
    }
    EXPECT_GT(firstMove, 1.0);
    EXPECT_LT(firstMove, 1.1);
    // Without this the loop below would pass on an empty list.
    ASSERT_GE(extremes.size(), 3u);
    for (size_t i = 0; i < extremes.size(); ++i) {
        // Sides alternate from the first: with firstSide -1, swings 0, 1 and 2 must end negative,
        // positive and negative.
        const float side = (i % 2 == 0) ? static_cast<float>(c.firstSide) : static_cast<float>(-c.firstSide);
        const float size = std::abs(extremes[i]);
        EXPECT_EQ(std::signbit(extremes[i]), side < 0) << "swing " << i << " reached " << extremes[i];
        EXPECT_TRUE(std::abs(size - 3) < 0.05f || std::abs(size - 4) < 0.05f)
            << "swing " << i << " reached " << extremes[i];
    }
}

// The values beyond 1 and -1 keep their sign's side but warn: 5 swings like 1, and INT_MIN like
// -1. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Sides, UIControlsTest,
                         ::testing::Values(SwingCase{"One", 1, -1, false},
                                           SwingCase{"MinusOne", -1, 1, false},
                                           SwingCase{"Zero", 0, 0, false}, SwingCase{"Five", 5, -1, true},
                                           SwingCase{"Lowest", INT_MIN, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vellicor::testing
