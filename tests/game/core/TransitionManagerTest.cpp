/*
 * Checks that a panel covers and uncovers the screen by a linear change of alpha (Fade) or scale
 * (Zoom), and that the action passed along runs once, at the end. BuildPanel makes a transition
 * and its panel in the inherited world and fills in the private settings; the timed tests then
 * start a cover or an uncover and step 1/60 s frames to just before and just after the expected
 * end. Further tests take away the action, interrupt one transition with another and leave out the
 * image.
 */
#include "game/core/TransitionManager.h"

#include <gtest/gtest.h>

#include "tests/game/core/CoreTestFixture.h"

namespace Vellicor {
namespace {

using namespace coretest;
using Type = TransitionManager::TransitionType;

class TransitionManagerTest : public CoreTest {};

struct Panel {
    TransitionManager* transition;
    engine::SceneObject* panel;
    engine::Image* image;

    // What the transition animates: the image's alpha or its uniform scale.
    float Value(Type type) const {
        return type == Type::Fade ? image->Alpha() : image->Node().LocalScale().x;
    }
};

// Only the property that the type animates gets start; the other stays at 1, so a Fade panel is at
// full size and a Zoom panel is opaque. The returned pointers point into the world and must not
// outlive it.
Panel BuildPanel(engine::World& world, Type type, bool panelActive, float start) {
    Panel p;
    p.transition = &world.CreateObject("Transition").AddComponent<TransitionManager>();
    p.panel = &world.CreateObject("Panel", &p.transition->Node());
    p.image = &p.panel->AddComponent<engine::Image>();
    p.image->SetAlpha(type == Type::Fade ? start : 1.0f);
    p.image->Node().SetLocalScale(engine::Vec3(type == Type::Zoom ? start : 1.0f));
    p.panel->SetActive(panelActive);
    CoreTestAccess::Wire(*p.transition, type, p.panel, p.image);
    return p;
}

struct TransitionCase {
    const char* name;
    Type type;
    bool cover;
    float authored;  // value before the call
    float atCall;    // right after the call (Zoom jumps)
    float end;
};

// GoogleTest finds this by argument type and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const TransitionCase& c, std::ostream* os) {
    *os << c.name;
}

class TransitionTest : public CoreTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTest, AnimatesLinearlyAndRunsTheActionWhenDone) {
    const TransitionCase& c = GetParam();
    // A cover starts from a hidden panel, so the first check after the call proves that the call
    // itself shows it. An uncover starts from a shown one, which must not vanish yet.
    Panel p = BuildPanel(world, c.type, !c.cover, c.authored);
    int calls = 0;
    bool panelAtAction = false;
    auto action = [&] {
        ++calls;
        panelAtAction = p.panel->ActiveSelf();
    };
    if (c.cover)
        p.transition->StartTransition(0.5f, action);
    else
        p.transition->StopTransition(0.5f, action);

    EXPECT_TRUE(p.panel->ActiveSelf());
    EXPECT_FLOAT_EQ(p.Value(c.type), c.atCall);
    EXPECT_EQ(p.image->raycastTarget, c.cover) << "only a covering panel holds presses off the scene";
    world.StepFrames(FramesIn(0.25));
    // 15 of 30 frames have run. One frame moves the value by 1/30, about 0.033, so 0.04 forgives
    // an offset of one frame and no more.
    EXPECT_NEAR(p.Value(c.type), (c.atCall + c.end) / 2, 0.04) << "linear";
    // 13 more frames make 28 of 30, when the action must still wait; the 3 after that make 31 and
    // pass the end.
    world.StepFrames(FramesIn(0.25) - 2);
    EXPECT_EQ(calls, 0);
    world.StepFrames(3);
    EXPECT_FLOAT_EQ(p.Value(c.type), c.end);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(panelAtAction, c.cover) << "uncover hides the panel before the action";
    world.StepFrames(FramesIn(1.0));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.panel->ActiveSelf(), c.cover);
    EXPECT_FALSE(p.transition->IsTransitioning());
}

INSTANTIATE_TEST_SUITE_P(Types, TransitionTest,
                         ::testing::Values(TransitionCase{"FadeCover", Type::Fade, true, 0.0f, 0.0f, 1.0f},
                                           TransitionCase{"FadeUncover", Type::Fade, false, 1.0f, 1.0f, 0.0f},
                                           TransitionCase{"ZoomCover", Type::Zoom, true, 0.7f, 0.0f, 1.0f},
                                           TransitionCase{"ZoomUncover", Type::Zoom, false, 0.3f, 1.0f,
                                                          0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransitionManagerTest, UncoverWithoutActionOnlyHidesThePanel) {
    Panel p = BuildPanel(world, Type::Fade, true, 1.0f);
    p.transition->StopTransition(0.5f);
    world.StepFrames(FramesIn(0.5) + 2);
    EXPECT_FALSE(p.panel->ActiveSelf());
    EXPECT_FLOAT_EQ(p.image->Alpha(), 0);
    EXPECT_TRUE(engine::Log::Lines().empty());
}

// A cover asked for while the opening uncover still runs: the uncover must not hide the panel
// over the reload later on.
TEST_F(TransitionManagerTest, NewerTransitionTakesOverAndKeepsEarlierActions) {
    Panel p = BuildPanel(world, Type::Fade, true, 1.0f);
    std::vector<int> order;
    p.transition->StopTransition(0.5f, [&] { order.push_back(1); });
    world.StepFrames(FramesIn(0.25));
    const float halfway = p.image->Alpha();
    p.transition->StartTransition(0.5f, [&] { order.push_back(2); });
    // 32 frames have now passed since the uncover began, beyond its own 30. The empty order and
    // the active panel show that it neither finished nor ran its action.
    world.StepFrames(FramesIn(0.25) + 2);
    EXPECT_GT(p.image->Alpha(), halfway) << "only the cover moves the image";
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(p.panel->ActiveSelf());
    // 34 frames into the cover, its end has passed and both waiting actions have run, the older
    // one first.
    world.StepFrames(FramesIn(0.25) + 2);
    EXPECT_FLOAT_EQ(p.image->Alpha(), 1);
    EXPECT_TRUE(p.panel->ActiveSelf());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(TransitionManagerTest, TransitionWithoutImageRunsItsActionAtOnce) {
    TransitionManager& t = world.CreateObject("Transition").AddComponent<TransitionManager>();
    engine::SceneObject& panel = world.CreateObject("Panel");
    CoreTestAccess::Wire(t, Type::Fade, &panel, nullptr);
    int calls = 0;
    // No frame is stepped before the check, so the action must run inside the call itself; with no
    // image there is nothing to animate or wait for.
    t.StartTransition(0.5f, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(engine::Log::Contains("_transitionImage"));
}

}  // namespace
}  // namespace Vellicor
