// The runner's start, sideways control, power stages with their bar, death and its look changes.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"
#include "engine/render/Animator.h"
#include "engine/render/Effects.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"
#include "game/runner/PowerText.h"
#include "game/runner/Ragdoll.h"
#include "tests/game/runner/RunnerTestWorld.h"

namespace Vellicor::runnertest {
namespace {

using engine::Vec3;

// The tests share the world of RunnerTest and change the runner through the field string given to
// Place(). Checks made straight after a call cover what changes at once; those after Frames() or
// Seconds() cover movement, bars and effects that need time.
class PlayerControllerTest : public RunnerTest {};

TEST_F(PlayerControllerTest, WaitsForTheStartControlThenRunsAlongTheTrack) {
    PlayerController& p = Place();
    EXPECT_TRUE(p.isAlive);
    Seconds(1);
    EXPECT_FLOAT_EQ(p.Node().Position().z, 0);
    EXPECT_FALSE(p.CanMove());
    // Calling by name checks that the method can be reached that way, so renaming it breaks this
    // test even where direct calls still compile.
    ASSERT_TRUE(p.CallByName("StartGame"));
    Seconds(1);
    // One second of running covers about 10 units; the tolerance allows for a frame or two at the
    // start.
    EXPECT_NEAR(p.Node().Position().z, 10, 0.3f);
    EXPECT_TRUE(p.CanMove());
    engine::Animator* animator = Named("Rotate").GetComponent<engine::Animator>();
    EXPECT_EQ(animator->CurrentState(), "Walk");
    EXPECT_FLOAT_EQ(p.LeftLimit(), -3);
    EXPECT_FLOAT_EQ(p.RightLimit(), 3);
}

TEST_F(PlayerControllerTest, DragMovesSidewaysWithinTheLimitsAndLeansIntoIt) {
    PlayerController& p = Place();
    p.StartGame();
    // The finger stays down after this drag, so the loop below carries on the same gesture until
    // the release.
    Drag(60, 10, false);
    const float x = p.SwerveControl()->LocalPosition().x;
    EXPECT_GT(x, 0.1f);
    EXPECT_GT(p.PlayerModel()->LocalPosition().x, 0);
    EXPECT_GT(Named("Rotate").Node().LocalEulerAngles().y, 1);
    // However far the finger goes, the swerve control stays on the track.
    for (int i = 0; i < 60; ++i) {
        // The pointer ends at x 24540, far more than is needed to cross the track, so only the
        // limit can hold the control at 3.
        world.GetInput().MovePointer(engine::Vec2(540 + 400 * (i + 1), 600));
        Frames(1);
    }
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().x, 3);
    world.GetInput().ReleasePointer();
    Seconds(1);
    // The lean may settle from either side of 0, and DeltaAngle keeps a reading such as 359.9
    // close to it.
    EXPECT_NEAR(engine::DeltaAngle(0, Named("Rotate").Node().LocalEulerAngles().y), 0, 0.5f);
    // The model stays where it is once the finger is up.
    const float modelX = p.PlayerModel()->LocalPosition().x;
    Seconds(0.5);
    EXPECT_FLOAT_EQ(p.PlayerModel()->LocalPosition().x, modelX);
}

TEST_F(PlayerControllerTest, VerticalDragAndANewPressMoveNothingSideways) {
    PlayerController& p = Place();
    p.StartGame();
    engine::Input& input = world.GetInput();
    input.PressPointer({540, 600});
    Frames(1);
    for (int i = 1; i <= 10; ++i) {
        // Only y changes, from 600 up to 900, while x stays at 540.
        input.MovePointer({540, 600.0f + 30 * i});
        Frames(1);
    }
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().x, 0);
    // The release gets its own frame so that the next press starts a new drag. Carried over, the
    // jump from 540 to 1000 would count as 460 pixels of movement.
    input.ReleasePointer();
    Frames(1);
    // Pressing far away from where the last drag ended: the first frame moves nothing.
    input.PressPointer({1000, 600});
    Frames(1);
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().x, 0);
}

struct PowerCase {
    const char* name;
    float start;
    float change;
    float power;
    int stage;
};
void PrintTo(const PowerCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the field string for Place(). to_string writes six decimals, so 10 becomes 10.000000,
// which is still a valid JSON number.
std::string StartPower(float power) {
    std::string fields = "{\"_startPower\": ";
    fields += std::to_string(power);
    fields += "}";
    return fields;
}

class PowerUpdateTest : public RunnerTest, public ::testing::WithParamInterface<PowerCase> {};

// No frame runs after the update, so the power and the stage must both be right as soon as the
// call returns.
TEST_P(PowerUpdateTest, TruncatesClampsAndMovesOneStageAtATime) {
    const PowerCase& c = GetParam();
    PlayerController& p = Place("", StartPower(c.start));
    p.UpdatePowerLevel(c.change, 0.2f);
    EXPECT_FLOAT_EQ(p.PowerLevel(), c.power);
    EXPECT_EQ(p.CurrentPowerStage(), c.stage);
    EXPECT_TRUE(p.isAlive);
}

// The fraction is cut from the new power: 10 + 2.7 gives 12, and 10 - 0.5 gives 9, which falls
// below the 10 where stage 1 begins. 5 + 25 gives 30, in the range of stage 2, but one update
// climbs only to stage 1.
INSTANTIATE_TEST_SUITE_P(Runner, PowerUpdateTest,
                         ::testing::Values(PowerCase{"GainIsTruncated", 10, 2.7f, 12, 1},
                                           PowerCase{"LossIsTruncated", 10, -0.5f, 9, 0},
                                           PowerCase{"JumpTwoStagesEndsOneUp", 5, 25, 30, 1},
                                           PowerCase{"DropOneStage", 30, -10, 20, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerControllerTest, AtTheLastStageGainsStopAtItsMaximum) {
    // The stage is set along with the power, as 60 lies in the last stage's range of 50 to 100.
    PlayerController& p = Place("", R"({"_startPower": 60, "_currentPowerStage": 3})");
    // 560 is cut to 100, and there is no further stage to climb to.
    p.UpdatePowerLevel(500, 0);
    EXPECT_FLOAT_EQ(p.PowerLevel(), 100);
    EXPECT_EQ(p.CurrentPowerStage(), 3);
    Seconds(0.2);
    auto* slider = Named("PowerBar").GetComponent<engine::Slider>();
    EXPECT_FLOAT_EQ(slider->MinValue(), 50);
    EXPECT_FLOAT_EQ(slider->MaxValue(), 100);
    EXPECT_FLOAT_EQ(slider->Value(), 100);
}

// The stage-up burst plays once per stage gained, on the runner's model so it runs along; a
// stage lost with no downgrade effect set plays nothing.
TEST_F(PlayerControllerTest, EachStageUpPlaysOneBurstOnTheRunner) {
    PlayerController& p = Place();
    // Counts the bursts still alive. No frame runs between the updates below, so none can expire
    // and the count equals the number played so far.
    auto bursts = [&] { return world.FindComponents<engine::ParticleEffect>(); };
    p.UpdatePowerLevel(6, 0);  // 11: one stage up
    ASSERT_EQ(bursts().size(), 1u);
    EXPECT_EQ(bursts().front()->Node().Parent(), &Named("Model").Node());
    p.UpdatePowerLevel(2, 0);  // 13: the same stage
    EXPECT_EQ(bursts().size(), 1u);
    p.UpdatePowerLevel(15, 0);  // 28: the next
    EXPECT_EQ(bursts().size(), 2u);
    p.UpdatePowerLevel(-10, 0);  // 18: one down
    EXPECT_EQ(bursts().size(), 2u);
    Seconds(2);
    EXPECT_TRUE(bursts().empty());
}

TEST_F(PlayerControllerTest, StageChangeRunsTheBarToItsEndThenShowsTheNewStage) {
    PlayerController& p = Place();
    auto* slider = Named("PowerBar").GetComponent<engine::Slider>();
    auto* label = Named("Label").GetComponent<engine::TextLabel>();
    EXPECT_EQ(label->Text(), "WEAK");
    EXPECT_FLOAT_EQ(slider->Value(), 5);
    p.UpdatePowerLevel(25, 0.2f);  // 30: the third stage's range, one stage up for now
    EXPECT_EQ(p.CurrentPowerStage(), 1);
    // Early on, the bar still has the old range and climbs towards its end at 10. Label, colours
    // and range change only after that.
    Seconds(0.05);
    EXPECT_FLOAT_EQ(slider->MaxValue(), 10);
    EXPECT_GT(slider->Value(), 5);
    Seconds(0.4);
    EXPECT_EQ(label->Text(), "FIT");
    EXPECT_FLOAT_EQ(slider->MinValue(), 10);
    EXPECT_FLOAT_EQ(slider->MaxValue(), 25);
    // The slider holds its value within its range, so a power of 30 shows as 25 in the range 10 to
    // 25.
    EXPECT_FLOAT_EQ(slider->Value(), 25);  // the power lies beyond the range: the right end
    EXPECT_EQ(label->color, engine::Color(1, 1, 0, 1));
    EXPECT_EQ(Named("Fill").GetComponent<engine::Image>()->color, engine::Color(1, 1, 0, 1));
    EXPECT_FLOAT_EQ(Named("Rotate").GetComponent<engine::Animator>()->GetFloat("WalkBlend"), 1);
    // The next update moves on to the stage the power belongs to.
    p.UpdatePowerLevel(0, 0);
    EXPECT_EQ(p.CurrentPowerStage(), 2);
}

TEST_F(PlayerControllerTest, PowerZeroKillsTheRunnerAndFailsTheLevelOnce) {
    PlayerController& p = Place();
    p.StartGame();
    // The runner is already moving when it dies, so the check below that z stays the same means
    // something.
    Frames(5);
    // 5 - 50 would be -45; the power stops at 0, and reaching 0 is what kills the runner.
    p.UpdatePowerLevel(-50, 0.2f);
    EXPECT_FALSE(p.isAlive);
    EXPECT_FLOAT_EQ(p.PowerLevel(), 0);
    EXPECT_FALSE(Named("Model").ActiveSelf());
    EXPECT_TRUE(lose->Object().ActiveSelf());
    EXPECT_FALSE(win->Object().ActiveSelf());
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
    ASSERT_NE(world.FindComponent<Ragdoll>(), nullptr);
    // The dead runner stands still and ignores the finger.
    const float z = p.Node().Position().z;
    Drag(200, 10);
    Seconds(0.5);
    EXPECT_FLOAT_EQ(p.Node().Position().z, z);
    // Dragging and waiting after the death must not report the failure a second time.
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
}

TEST_F(PlayerControllerTest, StartPowerBelowOneDiesAtStartUp) {
    // 0.5 loses its fraction and counts as 0, so the runner is dead by the time Place() returns,
    // with no frame needed.
    PlayerController& p = Place("", R"({"_startPower": 0.5})");
    EXPECT_FALSE(p.isAlive);
    EXPECT_TRUE(lose->Object().ActiveSelf());
}

TEST_F(PlayerControllerTest, RagdollTakesTheBonesPoseAndIsPushed) {
    PlayerController& p = Place();
    p.KillPlayer();
    Ragdoll* ragdoll = world.FindComponent<Ragdoll>();
    ASSERT_NE(ragdoll, nullptr);
    // The bones are matched by position in the list, 0 for the hip and 1 for the head. The poses
    // are compared before any frame runs, because physics would move the ragdoll away.
    EXPECT_NEAR(glm::distance(ragdoll->Bones()[0]->Position(), Named("Hip").Node().Position()), 0, 1e-4f);
    EXPECT_NEAR(glm::distance(ragdoll->Bones()[1]->Position(), Named("Head").Node().Position()), 0, 1e-4f);
    Frames(2);
    auto* hip = ragdoll->Bones()[0]->Object().GetComponent<engine::RigidBody>();
    // A free body of 2 kg would get a speed of 5 from this push; the low bound leaves room for
    // what the joined bones take from it.
    EXPECT_GT(hip->Velocity().z, 1);  // 10 along the model's forward, on 2 kg
}

struct TextCase {
    float amount;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.text;
}
// FormatPower is static, so these cases need no world and no runner.
class PowerTextFormat : public ::testing::TestWithParam<TextCase> {};
TEST_P(PowerTextFormat, ShowsSignAndShortestNumber) {
    EXPECT_EQ(PowerText::FormatPower(GetParam().amount), GetParam().text);
}
// A gain gets a plus sign, a loss has the minus of the number itself, and zero has no sign. Whole
// amounts show no decimals.
INSTANTIATE_TEST_SUITE_P(Runner, PowerTextFormat,
                         ::testing::Values(TextCase{10, "+10"}, TextCase{2.5f, "+2.5"}, TextCase{-3, "-3"},
                                           TextCase{0, "0"}));

TEST_F(PlayerControllerTest, FloatingTextRidesWithTheCameraAndRemovesItself) {
    PlayerController& p = Place();
    p.SpawnPowerText(-5);
    PowerText* text = world.FindComponent<PowerText>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Node().Parent(), &Named("Camera").Node());
    // The label sits on a child, so it can drift locally while its parent stays fixed to the
    // camera.
    auto* label = text->Object().Node().Child(0)->Object().GetComponent<engine::TextLabel>();
    EXPECT_EQ(label->Text(), "-5");
    EXPECT_EQ(label->color.r, 1);
    Seconds(0.3);
    // The text of a loss sinks, so its height is below 0 after 0.3 s.
    EXPECT_LT(label->Node().LocalPosition().y, 0);
    Seconds(0.5);
    // By 0.8 s after the spawn the text must have removed itself, or each power change would leave
    // another one on the camera.
    EXPECT_EQ(world.FindComponent<PowerText>(true), nullptr);
}

}  // namespace
}  // namespace Vellicor::runnertest
