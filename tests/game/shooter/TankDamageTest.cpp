// The tank's health: the hit guard, the feedback of each hit, the thresholds of smoke and fire
// and the defeat.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/render/Render.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/TankDamage.h"
#include "tests/game/shooter/ShooterTestWorld.h"

namespace Vellicor::testing {
namespace {

constexpr engine::Color kRed{1, 0, 0, 1};
// Green is 235/255 and blue 4/255. The tests compare with EXPECT_EQ, so the digits matter.
constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};

// Tests the health component on an object of its own, with its effects, overlay and bar wired up
// but no tank around it.
class TankDamageTest : public ShooterTestWorld {
  protected:
    void SetUp() override {
        ShooterTestWorld::SetUp();
        MakeGameManager(1);
        // The effects start inactive, the overlay clear and the bar full, so whatever a test later
        // finds switched on or moved was caused by a hit.
        Place(R"({"name": "Effects", "children": [
            {"id": "s0", "name": "Smoke0", "active": false}, {"id": "s1", "name": "Smoke1", "active": false},
            {"id": "s2", "name": "Smoke2", "active": false}, {"id": "s3", "name": "Smoke3", "active": false},
            {"id": "f0", "name": "Fire0", "active": false}, {"id": "f1", "name": "Fire1", "active": false},
            {"id": "f2", "name": "Fire2", "active": false}, {"id": "f3", "name": "Fire3", "active": false},
            {"id": "overlay", "name": "Overlay", "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 0]}}]},
            {"id": "bar", "name": "Bar", "components": [{"type": "Slider", "fields": {"value": 1}}]},
            {"id": "fill", "name": "Fill", "components": [{"type": "Image"}]},
            {"name": "Health", "components": [{"type": "Vellicor::TankDamage", "fields": {
              "_smokeEffects": [{"ref": "s0"}, {"ref": "s1"}, {"ref": "s2"}, {"ref": "s3"}],
              "_fireEffect": [{"ref": "f0"}, {"ref": "f1"}, {"ref": "f2"}, {"ref": "f3"}],
              "_screenDamageEffect": {"ref": "overlay"}, "_healthSlider": {"ref": "bar"}, "_sliderColor": {"ref": "fill"},
              "_tankWhiteMat": {"asset": "Materials/Shooter/TankBody"}}}]}]})");
        damage = Named("Health").GetComponent<TankDamage>();
        Frames(2);  // a hit in the frame it starts would be ignored
    }
    // Effects that are on, as a string of the eight: smoke 0-3 then fire 0-3.
    std::string Lit() {
        std::string out;
        for (const char* name : {"Smoke0", "Smoke1", "Smoke2", "Smoke3", "Fire0", "Fire1", "Fire2", "Fire3"})
            out += Named(name).ActiveSelf() ? '1' : '0';
        return out;
    }
    engine::Color BarColour() { return Named("Fill").GetComponent<engine::Image>()->color; }
    // Past the 0.5 s guard.
    void Hit(float amount) {
        // At 60 frames a second, 31 frames are about 0.517 s. The wait comes before the hit, so
        // checks made right after it see what TakeDamage did at once, with no frame in between.
        Frames(31);
        damage->TakeDamage(amount);
    }
    TankDamage* damage = nullptr;
};

// What is expected after one hit. With bar at 0 the colour is not compared.
struct ThresholdStep {
    float healthAfter;
    const char* lit;  // smoke 0-3, fire 0-3
    int bar;          // 0 untouched, 1 yellow, 2 red
};
struct ThresholdCase {
    const char* name;
    float start;  // the hits below bring health here first, without checking
    float hit;
    std::vector<ThresholdStep> steps;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ThresholdCase. Failures then show the case name instead of the struct's raw bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.name;
}

class TankThresholdTest : public TankDamageTest, public ::testing::WithParamInterface<ThresholdCase> {};

// Effects add up over the hits and are not switched off again, so each expected string holds all
// that was lit so far. A hit that jumps over a threshold leaves that threshold's effects dark.
TEST_P(TankThresholdTest, EachHitAppliesTheFirstMatchingRowOnly) {
    const ThresholdCase& c = GetParam();
    // For a start of 15 this is a single hit of 85, which lights fire 0 and 1 before the first
    // checked step.
    if (c.start < 100) Hit(100 - c.start);
    const std::string before = Lit();
    for (const ThresholdStep& step : c.steps) {
        Hit(c.hit);
        EXPECT_FLOAT_EQ(damage->CurrentHealth(), step.healthAfter);
        EXPECT_EQ(Lit(), step.lit) << "at " << step.healthAfter << " (before the hits: " << before << ")";
        const engine::Color colour = BarColour();
        if (step.bar == 1) {
            EXPECT_EQ(colour, kYellow) << "at " << step.healthAfter;
        } else if (step.bar == 2) {
            EXPECT_EQ(colour, kRed) << "at " << step.healthAfter;
        }
    }
}

// In the first case 80 lights nothing, 60 lights smoke 0 and 1, 40 adds smoke 2 and 3, 20 adds
// fire 0 and 1, and 0 adds nothing, although 10 in the second case lights fire 2 and 3. The last
// case pins the first threshold as inclusive: exactly 75 already smokes. The names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Health, TankThresholdTest,
    ::testing::Values(ThresholdCase{"TwentiesFromFull",
                                    100,
                                    20,
                                    {{80, "00000000", 0},
                                     {60, "11000000", 1},
                                     {40, "11110000", 1},
                                     {20, "11111100", 2},
                                     {0, "11111100", 2}}},
                      // 100 to 15 in one hit lights only fire 0 and 1 (and the red bar); then fives.
                      ThresholdCase{"FivesFromFifteen",
                                    15,
                                    5,
                                    {{10, "00001111", 2}, {5, "00001111", 2}, {0, "00001111", 2}}},
                      ThresholdCase{"OneBigHitSkipsTheSmoke", 100, 70, {{30, "00001100", 2}}},
                      ThresholdCase{"ExactlySeventyFive", 100, 25, {{75, "11000000", 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first hit needs no wait, as the guard only runs from an accepted hit.
TEST_F(TankDamageTest, HitsWithinHalfASecondOfGameTimeDoNothingAtAll) {
    damage->TakeDamage(10);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 90);
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::SoftImpact), 1u);
    damage->TakeDamage(10);  // same frame
    Frames(29);
    damage->TakeDamage(10);  // 0.48 s later
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 90);
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::SoftImpact), 1u) << "no pulse for a refused hit";
    // Now 31 frames, about 0.517 s, after the first hit. The refused hit at 0.48 s must not
    // restart the guard, or this one would be refused as well.
    Frames(2);
    damage->TakeDamage(10);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 80);
}

// The guard counts game time, so at half speed its 0.5 s take one real second.
TEST_F(TankDamageTest, InSlowMotionTheGuardLastsARealSecond) {
    damage->TakeDamage(10);
    Utils::ChangeTimeScale(0.5f, 0, 0);
    Frames(50);  // 0.83 real s, 0.42 game s
    damage->TakeDamage(10);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 90);
    // That makes 62 frames: 1.03 real seconds, but 0.517 s of game time, just past the guard.
    Frames(12);
    damage->TakeDamage(10);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 80);
}

TEST_F(TankDamageTest, AHitInTheFrameTheComponentStartsIsIgnored) {
    engine::SceneObject& fresh =
        Place(R"({"name": "Fresh", "components": [{"type": "Vellicor::TankDamage"}]})");
    TankDamage* other = fresh.GetComponent<TankDamage>();
    ASSERT_TRUE(other);
    // Its start step runs in this frame's start pass; the hit comes in the same frame's update.
    UpdateHook& hook = fresh.AddComponent<UpdateHook>();
    // The flag limits the hook to one hit and also proves that it ran; without that check, full
    // health would pass even if no hit had been tried.
    bool hit = false;
    hook.onUpdate = [&] {
        if (!hit) other->TakeDamage(10);
        hit = true;
    };
    Frames(1);
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(other->CurrentHealth(), 100);
}

// A hit of 30 moves the bar from 1 to 0.7. Bar and flash are animated, so they are read 40 and 60
// frames after the hit.
TEST_F(TankDamageTest, TheBarSlidesByAHundredthPerPointAndTheFlashesEndClear) {
    damage->TakeDamage(30);
    Frames(40);
    EXPECT_NEAR(Named("Bar").GetComponent<engine::Slider>()->Value(), 0.7f, 1e-4);
    Frames(20);
    EXPECT_NEAR(Named("Overlay").GetComponent<engine::Image>()->Alpha(), 0, 1e-4) << "the flash ends at 0";
    EXPECT_GT(Named("Overlay").GetComponent<engine::Image>()->Alpha(), -1);
}

// A level that arms the tank with 60: the bar and the smoke and fire go by shares of the 60, so
// the bar is empty when the tank is destroyed.
TEST_F(TankDamageTest, ALighterTankShowsItsDamageAsSharesOfItsOwnFullHealth) {
    // No fire effects, overlay or bar fill are wired here, so hits must also work with those
    // fields unset.
    Place(R"({"name": "Light", "children": [
        {"id": "ls0", "name": "LightSmoke0", "active": false}, {"id": "ls1", "name": "LightSmoke1", "active": false},
        {"id": "lbar", "name": "LightBar", "components": [{"type": "Slider", "fields": {"value": 1}}]},
        {"name": "LightHealth", "components": [{"type": "Vellicor::TankDamage", "fields": {
          "_smokeEffects": [{"ref": "ls0"}, {"ref": "ls1"}], "_healthSlider": {"ref": "lbar"}, "_maxHealth": 60}}]}]})");
    TankDamage* tank = Named("LightHealth").GetComponent<TankDamage>();
    engine::Slider* bar = Named("LightBar").GetComponent<engine::Slider>();
    Frames(2);
    // 48 of 60 is 0.8, still above the 0.75 threshold. The 40 frames after each hit let the bar
    // settle and also outlast the guard.
    tank->TakeDamage(12);  // 80 of a hundred left: nothing shows yet
    Frames(40);
    EXPECT_NEAR(bar->Value(), 0.8f, 1e-4);
    EXPECT_FALSE(Named("LightSmoke0").ActiveSelf());
    // 45 of 60 is exactly 0.75. Taken as plain points, 45 would have passed the threshold long
    // before.
    tank->TakeDamage(3);  // 75 of a hundred: the first smoke
    Frames(40);
    EXPECT_NEAR(bar->Value(), 0.75f, 1e-4);
    EXPECT_TRUE(Named("LightSmoke0").ActiveSelf());
    tank->TakeDamage(45);
    Frames(40);
    EXPECT_FLOAT_EQ(tank->CurrentHealth(), 0);
    EXPECT_NEAR(bar->Value(), 0, 1e-4) << "empty when destroyed";
}

// The second press comes two frames after the first, far inside the half second, so it must leave
// health at 90.
TEST_F(TankDamageTest, TheKeyADealsTenUnderTheSameGuard) {
    world.GetInput().PressKey("A");
    Frames(1);
    world.GetInput().ReleaseKey("A");
    Frames(1);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 90);
    world.GetInput().PressKey("A");
    Frames(1);
    EXPECT_FLOAT_EQ(damage->CurrentHealth(), 90) << "within the guard";
}

// Builds on the plain shooter world, not on TankDamageTest, whose setup would add a second health
// component and its own game manager.
class TankDefeatTest : public ShooterTestWorld {};

TEST_F(TankDefeatTest, AtZeroTheTankStopsAndTheLevelFailsOneAndAHalfSecondsLater) {
    MakeGameManager(1);
    engine::SceneObject& tank = MakeTank();
    // The rig's JSON does not link the road to the mover, so it is set before the first frame
    // runs.
    tank.GetComponent<BezierMover>()->setSpline(&Road());
    Frames(1);
    Tap();
    Frames(31);
    tank.GetComponent<TankDamage>()->TakeDamage(100);
    // Checked with no frame in between: the follower must stop within the TakeDamage call itself.
    EXPECT_FALSE(tank.GetComponent<engine::SplineFollower>()->follow);
    // 88 frames are 1.47 s and the 3 more below make 1.52 s, which brackets the delay of 1.5 s
    // from both sides.
    Frames(88);
    EXPECT_FALSE(GameManager::Instance->levelEnded);
    Frames(3);
    EXPECT_TRUE(GameManager::Instance->levelEnded);
}

}  // namespace
}  // namespace Vellicor::testing
