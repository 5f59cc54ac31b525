/*
 * Clicks a button in a small built scene and samples its node frame by frame to check both answers
 * to a click. A clickable button shrinks to about 0.9 and runs its configured actions when the
 * squash ends; a refused one swings about its z axis and runs nothing. A counter on a child object
 * records the actions, so a test can tell when they ran as well as how often.
 */
#include "game/ui/ButtonAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using Json = nlohmann::json;

class ButtonAnimatorTest : public TestWorld {
  protected:
    // The action reaches its target through the child's id, "listener", while the tests find the
    // same child by its name, "Listener". Call this before using node, which is null until then.
    engine::Button* BuildButton(bool canBeClicked) {
        Build(
            {{"name", "Button"},
             {"components",
              Json::array({{{"type", "Button"}},
                           {{"type", "Vellicor::ButtonAnimator"},
                            {"fields",
                             {{"canBeClicked", canBeClicked},
                              {"_onClickEvents",
                               Json::array({{{"target",
                                              {{"ref", "listener"}, {"component", "WidgetTest::HitCounter"}}},
                                             {"call", "Hit"}}})}}}}})},
             {"children",
              Json::array({{{"id", "listener"},
                            {"name", "Listener"},
                            {"components", Json::array({{{"type", "WidgetTest::HitCounter"}}})}}})}});
        node = &Find("Button")->Node();
        return FindComponent<engine::Button>("Button");
    }
    int Hits() { return FindComponent<HitCounter>("Listener")->hits; }

    engine::SceneNode* node = nullptr;
};

TEST_F(ButtonAnimatorTest, ClickableButtonSquashesThenRunsItsActionsOnce) {
    engine::Button* button = BuildButton(true);
    ASSERT_TRUE(button->Click());
    float smallest = 1;
    // Five frames are about 0.083 s, still inside the 0.1 s squash, so no hit may have arrived.
    // The minimum is tracked because the lowest scale falls somewhere between the first and last
    // frame.
    for (int frame = 1; frame <= 5; ++frame) {
        world.Step(kFrame);
        smallest = std::min(smallest, node->LocalScale().x);
        EXPECT_EQ(Hits(), 0) << "frame " << frame;
    }
    EXPECT_NEAR(smallest, 0.9f, 0.02f);
    world.StepFrames(2, kFrame);  // 0.1 s have passed
    EXPECT_EQ(Hits(), 1);
    EXPECT_EQ(node->LocalScale(), engine::Vec3(1));
    StepSeconds(1);
    EXPECT_EQ(Hits(), 1);
}

TEST_F(ButtonAnimatorTest, SecondClickDuringTheSquashStartsItAgainAndActsOnce) {
    engine::Button* button = BuildButton(true);
    button->Click();
    world.StepFrames(3, kFrame);
    button->Click();
    world.StepFrames(5, kFrame);  // 0.133 s after the first click, 0.083 s after the second
    // Without the restart the first squash would have ended at 0.1 s and scored a hit by now. The
    // final count of one shows that the interrupted squash never delivers its own.
    EXPECT_EQ(Hits(), 0);
    StepSeconds(1);
    EXPECT_EQ(Hits(), 1);
    EXPECT_EQ(node->LocalScale(), engine::Vec3(1));
}

TEST_F(ButtonAnimatorTest, RefusedButtonWigglesBackToRestAndActsNever) {
    engine::Button* button = BuildButton(false);
    button->Click();
    // Read before any frame is stepped: the click itself puts the node at -5 degrees.
    EXPECT_NEAR(SignedZ(*node), -5.0f, 1e-3f);
    float lowest = 0, highest = 0;
    for (int frame = 1; frame <= 8; ++frame) {  // 0.133 s: still wiggling
        world.Step(kFrame);
        lowest = std::min(lowest, SignedZ(*node));
        highest = std::max(highest, SignedZ(*node));
    }
    EXPECT_NEAR(highest, 5.0f, 0.1f);
    EXPECT_NEAR(lowest, -5.0f, 0.1f);
    EXPECT_GT(std::abs(SignedZ(*node)), 1.0f);
    world.StepFrames(3, kFrame);  // past 0.15 s
    // Eleven frames, about 0.183 s, have passed. The comparison is exact, so the wiggle must put
    // back the rest angle and not merely come close to it.
    EXPECT_EQ(node->LocalEulerAngles(), engine::Vec3(0));
    StepSeconds(1);
    EXPECT_EQ(node->LocalEulerAngles(), engine::Vec3(0));
    EXPECT_EQ(Hits(), 0);
}

}  // namespace
}  // namespace Vellicor::testing
