/*
 * Plays frames of a chosen length through a simulated world and checks how the quality component
 * matches the display, steps the quality level and puts it back. BuildQuality makes the scene from
 * JSON: the component, a camera with a depth component, and a listener that counts the change
 * event. The screen, the level list and the current level are global engine state, so the tests
 * set them before the component starts. With default settings a decision falls about every 20 s of
 * real time, and the tests look just before and just after those moments.
 */
#include "game/core/DynamicGraphicsQuality.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/CameraDepth.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using engine::QualitySettings;
using Json = nlohmann::json;

// Indices 0 to 3, so the component's default maximum of 3 can be reached. The tests set these
// names before choosing a level, because level 3 does not exist in the engine's default list.
const std::vector<std::string> kFourLevels{"Lowest", "Low", "Medium", "High"};

class DynamicGraphicsQualityTest : public TestWorld {
  protected:
    // The component with a camera depth and a listener on its event; `fields` override defaults.
    DynamicGraphicsQuality* BuildQuality(const Json& fields = Json::object()) {
        // The references name the ids of the two children built below, so the ids and these
        // entries must change together.
        Json all = {{"_cameraDepth", {{"ref", "camera"}, {"component", "CameraDepth"}}},
                    {"_qualityChangeCallback",
                     Json::array({{{"target", {{"ref", "listener"}, {"component", "WidgetTest::HitCounter"}}},
                                   {"call", "Hit"}}})}};
        // Replaces whole top-level fields: a test that passes _qualityChangeCallback loses the
        // listener, and Callbacks() then stays at 0.
        all.update(fields);
        Build({{"name", "Quality"},
               {"components", Json::array({{{"type", "Vellicor::DynamicGraphicsQuality"}, {"fields", all}}})},
               {"children",
                Json::array({{{"id", "camera"},
                              {"name", "Camera"},
                              {"components", Json::array({{{"type", "Camera"}}, {{"type", "CameraDepth"}}})}},
                             {{"id", "listener"},
                              {"name", "Listener"},
                              {"components", Json::array({{{"type", "WidgetTest::HitCounter"}}})}}})}});
        return FindComponent<DynamicGraphicsQuality>("Quality");
    }

    // Asks what the camera really renders instead of reading the component's own flag, which can
    // differ until the depth component is enabled again.
    bool DepthOn() { return engine::CameraDepth::RendersDepth(*FindComponent<engine::Camera>("Camera")); }
    int Callbacks() { return FindComponent<HitCounter>("Listener")->hits; }
};

// Frame rates in frames per second and hertz; `expected` is the target after matching it to the
// display.
struct MatchCase {
    int target;
    int refresh;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. Without it a failing case is printed as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << "target " << c.target << " at " << c.refresh << " Hz";
}

TEST(DynamicGraphicsQualityMatch, DividesTheRefreshRateByTheLargestFactorKeepingTheTarget) {
    // The factor is the whole part of refresh / target, at least 1: 144 / 60 gives 2 and so 72,
    // 144 / 30 gives 4 and so 36, while 119 / 60 gives 1 and keeps 119. At 50 Hz the target drops
    // to 50. 121 / 2 = 60.5 ends as 60. A refresh rate of zero or less leaves the target as it is,
    // and a target of 0 stays 0.
    const MatchCase cases[] = {
        {60, 50, 50},   {60, 60, 60},  {60, 90, 90},  {60, 120, 60}, {60, 144, 72}, {60, 240, 60},
        {60, 119, 119}, {60, 121, 60}, {30, 144, 36}, {60, 0, 60},   {60, -1, 60},  {0, 144, 0},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(DynamicGraphicsQuality::MatchedTargetFrameRate(c.target, c.refresh), c.expected)
            << "target " << c.target << ", refresh " << c.refresh;
}

TEST(DynamicGraphicsQualityWindow, RoundsHalvesToEven) {
    // The arguments are frames counted and seconds elapsed. Ties at both an odd and an even whole
    // part are needed to tell this rule from plain rounding up, which would give 59 for 58.5 and
    // 61 for 60.5.
    EXPECT_EQ(DynamicGraphicsQuality::WindowFrameRate(119, 2), 60);  // 59.5
    EXPECT_EQ(DynamicGraphicsQuality::WindowFrameRate(117, 2), 58);  // 58.5
    EXPECT_EQ(DynamicGraphicsQuality::WindowFrameRate(121, 2), 60);  // 60.5
    EXPECT_EQ(DynamicGraphicsQuality::WindowFrameRate(90, 2), 45);
}

class DisplayMatch : public DynamicGraphicsQualityTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(DisplayMatch, StartSetsTheMatchedTargetAndTurnsVSyncOff) {
    // Set before the first frame, because the component matches its target to the display when it
    // starts.
    engine::Screen::SetRefreshRate(GetParam().refresh);
    engine::Application::SetTargetFrameRate(60);  // as the game settings leave it
    DynamicGraphicsQuality* quality = BuildQuality();
    world.Step(kFrame);
    EXPECT_EQ(engine::Application::TargetFrameRate(), GetParam().expected);
    EXPECT_EQ(quality->ActualTargetFrameRate(), GetParam().expected);
    EXPECT_EQ(QualitySettings::VSyncCount(), 0);
    EXPECT_EQ(Callbacks(), 1);  // the after-change step runs once at start
    // Starting and measuring are separate: the target is set in the first frame, but the
    // measurement begins after a wait of three more frames.
    EXPECT_FALSE(quality->IsRunning());
    world.StepFrames(3, kFrame);
    EXPECT_TRUE(quality->IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayMatch,
                         ::testing::Values(MatchCase{60, 50, 50}, MatchCase{60, 60, 60},
                                           MatchCase{60, 90, 90}, MatchCase{60, 120, 60},
                                           MatchCase{60, 144, 72}));

// `name` becomes part of the test's name, so GoogleTest needs it unique and made of letters,
// digits and underscores.
struct SteadyCase {
    const char* name;
    float framesPerSecond;
    float timeScale;  // the measurement runs on real time
    int startLevel;
    int levels[3];  // after each of three intervals
    bool depth[3];
    const char* logLine;
};

void PrintTo(const SteadyCase& c, std::ostream* os) {
    *os << c.name;
}

class SteadyRate : public DynamicGraphicsQualityTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(SteadyRate, StepsOncePerIntervalWithinTheBoundsAndSwitchesDepth) {
    const SteadyCase& c = GetParam();
    QualitySettings::SetNames(kFourLevels);
    QualitySettings::SetQualityLevel(c.startLevel);
    engine::Screen::SetRefreshRate(60);
    world.GetClock().timeScale = c.timeScale;
    DynamicGraphicsQuality* quality = BuildQuality();
    const float dt = 1.0f / c.framesPerSecond;
    world.StepFrames(4, dt);  // start, then three frames of wait
    ASSERT_TRUE(quality->IsRunning());
    // Depth rendering goes with levels 2 and above, already at the starting level and before any
    // decision.
    EXPECT_EQ(DepthOn(), c.startLevel >= 2);

    int level = c.startLevel;
    for (int k = 0; k < 3; ++k) {
        // The checks straddle decisions at about 20, 40 and 60 s. The first pass runs 19.5 s;
        // later ones need 19.0 s, as the 1.0 s step below has already gone half a second past the
        // previous decision.
        world.StepSeconds(k == 0 ? 19.5 : 19.0, dt);  // half a second before decision k + 1
        EXPECT_EQ(QualitySettings::GetQualityLevel(), level) << "before decision " << k + 1;
        EXPECT_EQ(Callbacks(), 1 + k);
        world.StepSeconds(1.0, dt);
        level = c.levels[k];
        EXPECT_EQ(QualitySettings::GetQualityLevel(), level) << "after decision " << k + 1;
        EXPECT_EQ(DepthOn(), c.depth[k]) << "after decision " << k + 1;
        // A step refused at the bound still runs the after-change step.
        EXPECT_EQ(Callbacks(), 2 + k);
    }
    // Three decisions but two messages: the third one is refused at the bound and logs no step.
    EXPECT_EQ(CountLogLines(c.logLine), 2u);
    // Steps made during play leave this flag false; putting the old level back on destruction sets
    // it.
    EXPECT_FALSE(engine::Platform::State().qualityExpensiveApplied);

    // Destroy takes effect at the end of a frame, so the level is back only after the next step.
    world.Destroy(quality->Object());
    world.Step(dt);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), c.startLevel);
    EXPECT_TRUE(engine::Platform::State().qualityExpensiveApplied);
}

// Sixty climbs from 1 to 2 to 3 and is refused at the maximum. FortyFiveInSlowMotion falls from 3
// to 2 to 1 and is refused there, so level 0 is never reached. Its time scale of 0.3 would stretch
// the intervals and distort the measured rate if scaled time were used.
INSTANTIATE_TEST_SUITE_P(
    Rates, SteadyRate,
    ::testing::Values(
        SteadyCase{"Sixty", 60, 1, 1, {2, 3, 3}, {true, true, true}, "Increase quality level"},
        SteadyCase{
            "FortyFiveInSlowMotion", 45, 0.3f, 3, {2, 1, 1}, {true, false, false}, "Decrease quality level"}),
    [](const auto& info) { return std::string(info.param.name); });

// `threshold` is how far the measured rate may lie below the matched target before the level goes
// down.
struct LimitCase {
    const char* name;
    int refresh;
    float framesPerSecond;
    int threshold;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

class AtTheLimit : public DynamicGraphicsQualityTest, public ::testing::WithParamInterface<LimitCase> {};

// 60.5 and 62.5 a window round down to the even number, leaving the average on the limit.
TEST_P(AtTheLimit, MakesNoStepAndNoAfterChange) {
    const LimitCase& c = GetParam();
    QualitySettings::SetNames(kFourLevels);
    QualitySettings::SetQualityLevel(2);
    engine::Screen::SetRefreshRate(c.refresh);
    BuildQuality({{"_frameRateThreshold", c.threshold}});
    // 65 s take in three decision times, so a single unwanted step would show.
    world.StepSeconds(65, 1.0f / c.framesPerSecond);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(Callbacks(), 1);
    // The text is common to the messages for stepping up and stepping down.
    EXPECT_EQ(CountLogLines("quality level"), 0u);
}

// The limit is the matched target less the threshold: 60 - 10 = 50, 60 - 0 = 60, and at 144 Hz 72
// - 10 = 62. An average exactly on it moves the level neither way.
INSTANTIATE_TEST_SUITE_P(Limits, AtTheLimit,
                         ::testing::Values(LimitCase{"Fifty", 60, 50, 10},
                                           LimitCase{"SixtyNoThreshold", 60, 60, 0},
                                           LimitCase{"SixtyTwoAt144Hz", 144, 62, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DynamicGraphicsQualityTest, WaitsForStartAdaptiveAndStopsOnPause) {
    QualitySettings::SetNames(kFourLevels);
    QualitySettings::SetQualityLevel(1);
    DynamicGraphicsQuality* quality = BuildQuality({{"_initImmediately", false}});
    // Longer than two intervals, so a measurement that began without being asked would have
    // changed the level.
    StepSeconds(45);
    EXPECT_FALSE(quality->IsRunning());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);

    quality->StartAdaptive();
    StepSeconds(20.5);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    quality->PauseAdaptive();
    StepSeconds(45);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    // One run from the start and one from the single step; the paused 45 s add none.
    EXPECT_EQ(Callbacks(), 2);
}

TEST_F(DynamicGraphicsQualityTest, AnIntervalWithoutAClosedWindowDecidesNothing) {
    QualitySettings::SetNames(kFourLevels);
    QualitySettings::SetQualityLevel(1);
    // A 30 s window is longer than the 20 s interval, so the first decision comes before any rate
    // has been measured. Unlike a step refused at a bound, it does not run the after-change step.
    BuildQuality({{"_frameRateCountDuration", 30}});
    StepSeconds(21);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    EXPECT_EQ(Callbacks(), 1);
    // The window closed at 30 s runs on across the empty decision and feeds the next one.
    StepSeconds(20);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
}

TEST_F(DynamicGraphicsQualityTest, StaysWithinTheEnginesLevelsWithoutClampWarnings) {
    // The engine's default list has levels 0 to 2; the default maximum is 3.
    QualitySettings::SetQualityLevel(2);
    // The upper bound in force is the lower of the set maximum and the last level that exists,
    // here 2. The decisions at 20 and 40 s are both refused without asking the engine for level 3,
    // yet each runs the after-change step, which makes 3 with the one at start.
    BuildQuality();
    StepSeconds(45);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(Callbacks(), 3);
    EXPECT_EQ(CountLogLines("Increase quality level"), 0u);
    EXPECT_EQ(CountLogLines("outside"), 0u) << LogText();
}

TEST_F(DynamicGraphicsQualityTest, DestroyedBeforeStartLeavesTheLevelAlone) {
    QualitySettings::SetNames(kFourLevels);
    QualitySettings::SetQualityLevel(3);
    DynamicGraphicsQuality* quality = BuildQuality();
    // No frame runs between building and destroying, so the component has not started and has no
    // earlier level to put back.
    world.DestroyImmediate(quality->Object());
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
}

struct BadSetting {
    const char* field;
    Json value;
};

TEST_F(DynamicGraphicsQualityTest, BadSettingsAreReportedAndReplacedByTheDefaults) {
    for (const BadSetting& bad :
         {BadSetting{"_frameRateCountDuration", 0.0}, BadSetting{"_targetFrameRate", -30}}) {
        SCOPED_TRACE(bad.field);
        // Emptied for each case, so that the count of 1 below belongs to this setting alone.
        engine::Log::Clear();
        QualitySettings::SetNames(kFourLevels);
        QualitySettings::SetQualityLevel(1);
        DynamicGraphicsQuality* quality = BuildQuality({{bad.field, bad.value}});
        StepSeconds(21);
        EXPECT_EQ(CountLogLines(std::string("\"Quality\": ") + bad.field), 1u) << LogText();
        EXPECT_EQ(quality->ActualTargetFrameRate(), 60);
        // The step from 1 to 2 within 21 s shows that the component goes on working with the
        // replaced value.
        EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
        // Destroyed at once, so that the next pass finds its own "Quality" object and not this
        // one.
        world.DestroyImmediate(quality->Object());
    }
}

TEST_F(DynamicGraphicsQualityTest, CameraTakesUpTheDepthFlagWhenReenabled) {
    engine::SceneObject& cameraObject = world.CreateObject("Camera");
    auto& camera = cameraObject.AddComponent<engine::Camera>();
    auto& depth = cameraObject.AddComponent<engine::CameraDepth>();
    // Setting the field alone changes nothing: the camera takes the flag over when the component
    // is enabled, and disabling withdraws it.
    depth.renderDepth = true;
    EXPECT_FALSE(engine::CameraDepth::RendersDepth(camera));
    depth.SetEnabled(false);
    depth.SetEnabled(true);
    EXPECT_TRUE(engine::CameraDepth::RendersDepth(camera));
    depth.SetEnabled(false);
    EXPECT_FALSE(engine::CameraDepth::RendersDepth(camera));
}

}  // namespace
}  // namespace Vellicor::testing
