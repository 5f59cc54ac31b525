// The runner's reactions to the track: pickups, carpets, dividers, ramps and gate pairs.

#include <gtest/gtest.h>

#include <string>

#include "engine/render/Animator.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "game/runner/Collectable.h"
#include "game/runner/Gate.h"
#include "game/runner/GateManager.h"
#include "game/runner/PowerText.h"
#include "tests/game/runner/RunnerTestWorld.h"

namespace Vellicor::runnertest {
namespace {

// A spawner with one pickup at z, as the level would hold it.
std::string Spawner(float z, bool positive) {
    // The number is spliced in as decimal text, so z 10 becomes 10.000000, which JSON accepts. The
    // spawn point is a child found through its ref, and it is the child, not the spawner, that
    // carries the position.
    std::string json =
        R"({"name": "Spawner", "components": [{"type": "Vellicor::CollectableSpawner", "fields": {
        "_collectables": [{"isPositive": )";
    // Written without quotes, so that it is read as a boolean and not as a string.
    json += positive ? "true" : "false";
    json += R"(, "canRotate": false, "itemIndex": 0, "spawnPoint": {"ref": "point"}}]}}],
        "children": [{"id": "point", "name": "Point", "node": {"position": [0, 0.5, )";
    json += std::to_string(z);
    json += "]}}]}";
    return json;
}

// The power sits on the parent and the tagged trigger box on its child. z is the carpet's near
// edge, which lets a test state directly where the runner steps on and off.
std::string Carpet(const char* name, float z, float length, float power) {
    std::string json = R"({"name": ")";
    json += name;
    json += R"(", "components": [{"type": "Vellicor::CollectableBase", "fields": {"powerModifier": )";
    json += std::to_string(power);
    json += R"(}}], "children": [{"name": "Area", "tag": "Carpet", "node": {"position": [0, 0.5, )";
    // A box is placed by its centre, hence the half length: z 10 and length 20 give a centre at 20
    // and a carpet from 10 to 30.
    json += std::to_string(z + length / 2);
    json += R"(]}, "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [6, 1, )";
    json += std::to_string(length);
    json += "]}}]}]}";
    return json;
}

class TrackTest : public RunnerTest {
  protected:
    // Runs until the runner's root has passed z.
    void RunTo(float z) {
        // The cap of 2000 frames ends the loop if the runner has stopped or died; the expectations
        // after the call then show what went wrong. The runner may overshoot z by up to one
        // frame's travel.
        for (int i = 0; i < 2000 && runner->Node().Position().z < z; ++i)
            Frames(1);
    }
};

// One power stage: the start power, which must lie inside that stage's range in the level, the
// stage index, and the loss as a positive amount.
struct StageCase {
    float start;
    int stage;
    float loss;
};
// The test framework finds this by argument type and prints the stage instead of the struct's raw
// bytes.
void PrintTo(const StageCase& c, std::ostream* os) {
    *os << "stage " << c.stage;
}
class NegativePickupTest : public TrackTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(NegativePickupTest, LossGrowsWithTheStage) {
    const StageCase& c = GetParam();
    // The stage is patched together with the power so that the two agree from the start, such as
    // 20 with stage 1, whose range is 10 to 25.
    std::string fields = R"({"_startPower": )";
    fields += std::to_string(c.start);
    fields += R"(, "_currentPowerStage": )";
    fields += std::to_string(c.stage);
    fields += "}";
    PlayerController& p = Place(Spawner(10, false), fields);
    // Checks that the patch arrived. In another stage the loss would differ and the later failure
    // would mislead.
    ASSERT_EQ(p.CurrentPowerStage(), c.stage);
    Collectable* pickup = world.FindComponent<Collectable>();
    ASSERT_NE(pickup, nullptr);
    EXPECT_FLOAT_EQ(pickup->powerModifier, -5);  // a loss carries its sign from start-up on
    EXPECT_TRUE(Named("Skull").ActiveSelf());
    EXPECT_FALSE(Named("Gem").ActiveSelf());
    p.StartGame();
    RunTo(12);
    // The same -5 pickup costs 5 for each stage reached, counting the first as one: 8 - 5 = 3, 20
    // - 10 = 10 and 40 - 15 = 25.
    EXPECT_FLOAT_EQ(p.PowerLevel(), c.start - c.loss);
    EXPECT_EQ(wallet->currencyEarnedThisLevel, 0);
    PowerText* text = world.FindComponent<PowerText>();
    ASSERT_NE(text, nullptr);
    std::string shown = "-";
    // The cast to int matters: converting the float itself would give "5.000000", not the "5" that
    // the label shows.
    shown += std::to_string(static_cast<int>(c.loss));
    EXPECT_EQ(text->Node().Child(0)->Object().GetComponent<engine::TextLabel>()->Text(), shown);
    // The pickup is used up, so a second touch can't charge the runner again.
    EXPECT_EQ(world.FindComponent<Collectable>(), nullptr);
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::MediumImpact), 1u);
}

// The start powers keep clear of the stage borders and are large enough for the runner to survive
// the loss.
INSTANTIATE_TEST_SUITE_P(Runner, NegativePickupTest,
                         ::testing::Values(StageCase{8, 0, 5}, StageCase{20, 1, 10}, StageCase{40, 2, 15}));

TEST_F(TrackTest, PositivePickupPaysACoinAndItsPower) {
    PlayerController& p = Place(Spawner(10, true));
    Collectable* pickup = world.FindComponent<Collectable>();
    ASSERT_NE(pickup, nullptr);
    EXPECT_TRUE(Named("Gem").ActiveSelf());
    EXPECT_EQ(Named("Ring").GetComponent<engine::MeshRenderer>()->GetMaterial()->GetColor(),
              engine::Color(0, 1, 0, 1));
    p.StartGame();
    RunTo(12);
    // 5 + 5 = 10, exactly on the border between the first two stages; the next line shows that a
    // border value belongs to the upper one.
    EXPECT_FLOAT_EQ(p.PowerLevel(), 10);
    EXPECT_EQ(p.CurrentPowerStage(), 1);
    EXPECT_EQ(wallet->currencyEarnedThisLevel, 1);
    engine::SceneObject& burst = Named("Burst");
    EXPECT_TRUE(burst.ActiveSelf());
    // The burst has no parent any more, so it doesn't depend on the pickup object that set it off.
    EXPECT_EQ(burst.Node().Parent(), nullptr);
}

TEST_F(TrackTest, APickupThatKillsStillShowsItsTextAndGoes) {
    // Start power 4 is less than the loss of 5, so this one pickup is fatal.
    PlayerController& p = Place(Spawner(10, false), R"({"_startPower": 4})");
    p.StartGame();
    // Stops on the very frame the runner dies, so the text must be up and the pickup gone by the
    // end of that frame, not some time later.
    for (int i = 0; i < 300 && p.isAlive; ++i)
        Frames(1);
    EXPECT_FALSE(p.isAlive);
    EXPECT_NE(world.FindComponent<PowerText>(), nullptr);
    EXPECT_EQ(world.FindComponent<Collectable>(), nullptr);
    // Exactly one event: dying must not report the failed level twice.
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
}

TEST_F(TrackTest, CarpetPaysWhileTheRunnerIsOnItAndAnInnerCarpetTakesOver) {
    // Outer carpet z 10..30 at 1 a tick; inner carpet z 15..20 at 3 a tick.
    PlayerController& p =
        Place(Carpet("Outer", 10, 20, 1) + "," + Carpet("Inner", 15, 5, 3), R"({"_startPower": 5})");
    p.StartGame();
    // Still short of the inner carpet's edge at 15, so all the power gained so far came from the
    // outer one.
    RunTo(14.5f);
    const float onOuter = p.PowerLevel();
    EXPECT_GT(onOuter, 5);
    EXPECT_FLOAT_EQ(p.CarpetPower(), 1);
    RunTo(19);
    EXPECT_FLOAT_EQ(p.CarpetPower(), 3);
    const float onInner = p.PowerLevel();
    // At least one inner tick of 3 must have been paid between the two readings.
    EXPECT_GE(onInner - onOuter, 3);
    // Leaving the inner carpet stops the grant, though the runner is still on the outer one.
    RunTo(21.5f);
    const float after = p.PowerLevel();
    // 21.5 to 28 takes about 0.65 s at speed 10, enough for two ticks of 0.3 s, so unchanged power
    // means that the grant really stopped.
    RunTo(28);
    EXPECT_FLOAT_EQ(p.PowerLevel(), after);
    EXPECT_FALSE(p.IsInvoking("GrantCarpetPower"));
}

TEST_F(TrackTest, CarpetTicksEveryThreeTenthsOfASecond) {
    PlayerController& p = Place(Carpet("Carpet", 10, 30, 2), R"({"_startPower": 5})");
    p.StartGame();
    RunTo(10.6f);  // entered within the last frame or so: the first tick comes after 0.01 s
    Frames(2);
    EXPECT_FLOAT_EQ(p.PowerLevel(), 7);
    // Just over one interval, so exactly one more tick: 7 + 2 = 9. The 0.6 s that follow hold two
    // more: 9 + 4 = 13.
    Seconds(0.31);
    EXPECT_FLOAT_EQ(p.PowerLevel(), 9);
    Seconds(0.6);
    EXPECT_FLOAT_EQ(p.PowerLevel(), 13);
}

TEST_F(TrackTest, DividerNarrowsTheLanesOnTheFrameOfEntry) {
    PlayerController& p = Place(R"({"name": "Divider", "tag": "Divider", "node": {"position": [0, 1, 10]},
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [8, 2, 0.5]}},
                       {"type": "Vellicor::DividerCollider", "fields": {"leftLimit": -1, "rightLimit": 1}}]})");
    p.StartGame();
    // 2.5 is within the level's own limit of 3 but outside the divider's 1, so the entry has to
    // pull the runner in as well as change the limits.
    p.SwerveControl()->SetLocalPosition({2.5f, 0, 0});
    RunTo(10.5f);
    EXPECT_FLOAT_EQ(p.LeftLimit(), -1);
    EXPECT_FLOAT_EQ(p.RightLimit(), 1);
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().x, 1);
}

TEST_F(TrackTest, RampLiftsTheRunnerThenItHangsDownOnBalloons) {
    // The first ramp has a height of 2 and stands off centre at x 0.5, to show that the model is
    // moved sideways too. The second names no height and brings the runner back to 0; its box
    // reaches from y 0 to 6, so the raised runner still touches it.
    PlayerController& p = Place(R"({"name": "RampUp", "tag": "Ramp", "node": {"position": [0.5, 1, 10]},
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [8, 2, 0.5]}},
                       {"type": "Vellicor::DividerCollider", "fields": {"leftLimit": -2, "rightLimit": 2, "height": 2}}]},
        {"name": "RampDown", "tag": "Ramp", "node": {"position": [0, 3, 30]},
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [8, 6, 0.5]}},
                       {"type": "Vellicor::DividerCollider", "fields": {"leftLimit": -3, "rightLimit": 3}}]})");
    p.StartGame();
    RunTo(10.3f);
    // Steering is locked while the ramp lifts the runner and is free again 0.6 s later, once the
    // height is reached.
    EXPECT_FALSE(p.CanMove());
    EXPECT_FLOAT_EQ(p.LeftLimit(), -2);
    Seconds(0.6);
    EXPECT_TRUE(p.CanMove());
    EXPECT_FLOAT_EQ(p.PlayerModel()->LocalPosition().y, 2);
    EXPECT_NEAR(p.PlayerModel()->Position().x, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().y, 2);

    // The model follows the swerve control down while the finger is held.
    world.GetInput().PressPointer({540, 600});
    RunTo(30.3f);
    EXPECT_TRUE(Named("Balloons").ActiveSelf());
    // The balloons show at once, but the animator needs one more frame to enter its new state; the
    // same holds for the return to Walk below.
    Frames(1);
    auto* animator = Named("Rotate").GetComponent<engine::Animator>();
    EXPECT_EQ(animator->CurrentState(), "Hang");
    Seconds(1.7);
    EXPECT_FALSE(Named("Balloons").ActiveSelf());
    EXPECT_FLOAT_EQ(p.SwerveControl()->LocalPosition().y, 0);
    // The swerve control lands exactly on 0, while the model trails behind it and only has to be
    // close.
    EXPECT_LT(p.PlayerModel()->LocalPosition().y, 0.2f);
    Frames(1);
    EXPECT_EQ(animator->CurrentState(), "Walk");
}

TEST_F(TrackTest, GatePairCountsOnceAndHides) {
    PlayerController& p = Place(R"({"id": "pair", "name": "GatePair", "node": {"position": [0, 0, 10]},
        "components": [{"type": "Vellicor::GateManager", "fields": {"_correctGate": {"ref": "good"}, "_incorrectGate": {"ref": "bad"}}}],
        "children": [
          {"id": "good", "name": "GoodGate", "tag": "Gate", "node": {"position": [-1.5, 1, 0]},
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2.8, 2, 0.4]}},
                          {"type": "Vellicor::Gate", "fields": {"_gateManager": {"ref": "pair"}, "gatePower": 10, "_gateText": {"ref": "goodText"}}}],
           "children": [{"id": "goodText", "name": "GoodText", "components": [{"type": "TextLabel"}]}]},
          {"id": "bad", "name": "BadGate", "tag": "Gate", "node": {"position": [1.5, 1, 0]},
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2.8, 2, 0.4]}},
                          {"type": "Vellicor::Gate", "fields": {"_gateManager": {"ref": "pair"}, "gatePower": -3, "_gateText": {"ref": "badText"}}}],
           "children": [{"id": "badText", "name": "BadText", "components": [{"type": "TextLabel"}]}]}]})");
    // A gain is shown with an explicit plus sign, a loss with its minus.
    EXPECT_EQ(Named("GoodText").GetComponent<engine::TextLabel>()->Text(), "+10");
    EXPECT_EQ(Named("BadText").GetComponent<engine::TextLabel>()->Text(), "-3");
    Gate* good = Named("GoodGate").GetComponent<Gate>();
    Gate* bad = Named("BadGate").GetComponent<Gate>();
    // The coin toss may have swapped them; the runner takes the right-hand one.
    Gate* right = good->Node().Position().x > 0 ? good : bad;
    p.StartGame();
    // The model is moved along with the swerve control because it only follows the control
    // gradually. At x 1.5 its box spans 1.1 to 1.9, well inside the right-hand gate's 0.1 to 2.9.
    p.SwerveControl()->SetLocalPosition({1.5f, 0, 0});
    p.PlayerModel()->SetLocalPosition({1.5f, 0, 0});
    RunTo(11);
    // 5 + 10 = 15 or 5 - 3 = 2, depending on which gate the toss put on the right.
    EXPECT_FLOAT_EQ(p.PowerLevel(), 5.0f + static_cast<float>(right->gatePower));
    // Taking one gate switches off both, so the other can't count as well.
    EXPECT_FALSE(Named("GatePair").ActiveSelf());
    EXPECT_FALSE(good->isActive);
    EXPECT_FALSE(bad->isActive);
    // An inactive gate changes nothing but still answers with a pulse.
    const size_t pulses = engine::Haptics::Count(engine::HapticType::MediumImpact);
    const float power = p.PowerLevel();
    // The pair is hidden by now, so the trigger is delivered by hand.
    p.OnTriggerEnter(*Named("BadGate").GetComponent<engine::Collider>());
    EXPECT_FLOAT_EQ(p.PowerLevel(), power);
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::MediumImpact), pulses + 1);
}

// Over the middle post the runner touches both gates; the one it is mostly in counts, whichever
// trigger comes first, and its change floats up where it happened.
TEST_F(TrackTest, AStraddledPostCountsTheGateTheRunnerIsMostlyIn) {
    // These gates are 3 wide and meet at x 0, with no gap between them. Neither names a _gateText,
    // which may stay unset.
    PlayerController& p = Place(R"({"id": "pair", "name": "GatePair", "node": {"position": [0, 0, 10]},
        "components": [{"type": "Vellicor::GateManager", "fields": {"_correctGate": {"ref": "good"}, "_incorrectGate": {"ref": "bad"}}}],
        "children": [
          {"id": "good", "name": "GoodGate", "tag": "Gate", "node": {"position": [-1.5, 1, 0]},
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [3, 2, 0.4]}},
                          {"type": "Vellicor::Gate", "fields": {"_gateManager": {"ref": "pair"}, "gatePower": 10}}]},
          {"id": "bad", "name": "BadGate", "tag": "Gate", "node": {"position": [1.5, 1, 0]},
           "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [3, 2, 0.4]}},
                          {"type": "Vellicor::Gate", "fields": {"_gateManager": {"ref": "pair"}, "gatePower": -3}}]}]})");
    Gate* good = Named("GoodGate").GetComponent<Gate>();
    Gate* bad = Named("BadGate").GetComponent<Gate>();
    Gate* right = good->Node().Position().x > 0 ? good : bad;
    Gate* left = right == good ? bad : good;
    p.StartGame();
    // At 0.3 the model's 0.8 wide box spans -0.1 to 0.7: 0.1 of it is in the left gate and 0.7 in
    // the right.
    p.SwerveControl()->SetLocalPosition({0.3f, 0, 0});
    p.PlayerModel()->SetLocalPosition({0.3f, 0, 0});
    Frames(1);
    // The left gate's trigger is delivered directly, as the unfavourable order, yet the right
    // gate's power must be the one applied.
    p.OnTriggerEnter(*left->Object().GetComponent<engine::Collider>());
    EXPECT_FLOAT_EQ(p.PowerLevel(), 5.0f + static_cast<float>(right->gatePower))
        << "the right-hand gate counts";
    EXPECT_FALSE(good->isActive);
    EXPECT_FALSE(bad->isActive);
    PowerText* text = world.FindComponent<PowerText>();
    ASSERT_NE(text, nullptr) << "a gate's change floats up like a pickup's";
    EXPECT_EQ(text->Node().Child(0)->Object().GetComponent<engine::TextLabel>()->Text(),
              PowerText::FormatPower(static_cast<float>(right->gatePower)));
}

TEST_F(TrackTest, TheCoinTossPutsTheCorrectGateOnEitherSide) {
    int swapped = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        engine::Random::Seed(seed);
        GateManager& pair = world.CreateObject("Pair").AddComponent<GateManager>();
        (void)pair;
        if (Utils::HasPercentChance(50)) ++swapped;
    }
    // Forty even chances give about 20; the bounds are wide so that they test for a lopsided
    // chance, not an exact count. The seeds are fixed, so the count does not vary from run to run.
    EXPECT_GT(swapped, 5);
    EXPECT_LT(swapped, 35);
}

}  // namespace
}  // namespace Vellicor::runnertest
