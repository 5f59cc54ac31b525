/*
 * Drives the static settings classes Screen, Application and QualitySettings through their setters
 * and reads the results back through their getters. The settings are shared by the whole process,
 * so the fixture puts the defaults back around each test. Bad input is handled in one of three
 * ways: refused with the old value kept, clamped to a range, or turned into a default. Several
 * tests also look in the log for the matching warning, which is why the log is cleared before the
 * call under test.
 */
#include "engine/services/Platform.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Resetting on both sides keeps a test independent of what ran before it and leaves no changed
// setting for the tests that follow.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::Reset();
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override {
        Platform::Reset();
        Log::SetEcho(true);
        Log::Clear();
    }
};

TEST_F(PlatformTest, ResetRestoresTheDefaults) {
    Screen::SetSize(640, 480);
    Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
    Screen::SetRefreshRate(144);
    Application::SetTargetFrameRate(30);
    // Five names make level 4 valid here. After the reset there are three names again, so the
    // level must come back as 2, the last index.
    QualitySettings::SetNames({"A", "B", "C", "D", "E"});
    QualitySettings::SetQualityLevel(4, false);
    QualitySettings::SetVSyncCount(0);
    Platform::Reset();
    EXPECT_EQ(Screen::Width(), 1080);
    EXPECT_EQ(Screen::Height(), 1920);
    EXPECT_EQ(Screen::GetSleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_EQ(Screen::RefreshRate(), 60);
    EXPECT_EQ(Application::TargetFrameRate(), -1);
    EXPECT_EQ(QualitySettings::Names(), (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(Platform::State().qualityExpensiveApplied);
    EXPECT_EQ(QualitySettings::VSyncCount(), 1);
}

TEST_F(PlatformTest, QualityLevelIsClampedToTheListOfNames) {
    struct Case {
        int requested, expected;
        bool warns;
    };
    // With the three default names the valid levels are 0 to 2: 3 becomes 2 and -1 becomes 0.
    // INT_MAX and INT_MIN check that the clamp holds at the ends of int.
    for (Case c : {Case{0, 0, false}, Case{2, 2, false}, Case{-1, 0, true}, Case{3, 2, true},
                   Case{INT_MAX, 2, true}, Case{INT_MIN, 0, true}}) {
        SCOPED_TRACE(c.requested);
        Log::Clear();
        QualitySettings::SetQualityLevel(c.requested);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.expected);
        // Compared with c.warns in both directions, so a valid level must also stay silent.
        EXPECT_EQ(Log::Contains("outside 0..2"), c.warns);
    }
    QualitySettings::SetQualityLevel(1, false);
    EXPECT_FALSE(Platform::State().qualityExpensiveApplied);

    QualitySettings::SetNames({"Fast", "Fancy", "Fantastic", "Ultra"});
    QualitySettings::SetQualityLevel(3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
    // Level 3 was valid for four names. With one name left, the last index is 0 and the level
    // drops to it.
    QualitySettings::SetNames({"Only"});
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 0) << "the level follows a shorter list";
    // An empty list would leave no valid level, so it is refused and the previous names stay.
    QualitySettings::SetNames({});
    EXPECT_EQ(QualitySettings::Names(), std::vector<std::string>{"Only"});
    EXPECT_TRUE(Log::Contains("empty list"));
}

TEST_F(PlatformTest, SettersKeepValidValuesAndRefuseOrNormaliseOthers) {
    // Plain function pointers let one table hold setters of different classes; the lambdas below
    // convert to them because they capture nothing.
    struct Case {
        const char* what;
        void (*set)(int);
        int (*get)();
        int value, expected;
    };
    auto setSleep = [](int v) { Screen::SetSleepTimeout(v); };
    auto getSleep = [] { return Screen::GetSleepTimeout(); };
    auto setRate = [](int v) { Screen::SetRefreshRate(v); };
    auto getRate = [] { return Screen::RefreshRate(); };
    auto setTarget = [](int v) { Application::SetTargetFrameRate(v); };
    auto getTarget = [] { return Application::TargetFrameRate(); };
    auto setVSync = [](int v) { QualitySettings::SetVSyncCount(v); };
    auto getVSync = [] { return QualitySettings::VSyncCount(); };
    const Case cases[] = {
        {"sleep seconds", setSleep, getSleep, 30, 30},
        {"sleep never", setSleep, getSleep, SleepTimeout::NeverSleep, -1},
        {"sleep zero refused", setSleep, getSleep, 0, SleepTimeout::SystemSetting},
        {"sleep -7 refused", setSleep, getSleep, -7, SleepTimeout::SystemSetting},
        {"refresh 120", setRate, getRate, 120, 120},
        {"refresh 0 refused", setRate, getRate, 0, 60},
        {"target 30", setTarget, getTarget, 30, 30},
        {"target 0 is default", setTarget, getTarget, 0, -1},
        {"target -5 is default", setTarget, getTarget, -5, -1},
        {"vsync 0", setVSync, getVSync, 0, 0},
        {"vsync 2", setVSync, getVSync, 2, 2},
        {"vsync 9 clamped", setVSync, getVSync, 9, 4},
        {"vsync -1 clamped", setVSync, getVSync, -1, 0},
    };
    for (const Case& c : cases) {
        // A refused value shows up as the default only after a reset. Without it, "refresh 0
        // refused" would read the 120 left by the row before, not 60.
        Platform::Reset();
        c.set(c.value);
        EXPECT_EQ(c.get(), c.expected) << c.what;
    }
}

TEST_F(PlatformTest, ScreenSizeMustBePositive) {
    Screen::SetSize(720, 1280);
    EXPECT_EQ(Screen::Width(), 720);
    EXPECT_EQ(Screen::Height(), 1280);
    // One bad side refuses the whole size: {0, 100} must not change the height to 100 either.
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, -1}}) {
        Log::Clear();
        Screen::SetSize(w, h);
        EXPECT_EQ(Screen::Width(), 720);
        EXPECT_EQ(Screen::Height(), 1280);
        EXPECT_TRUE(Log::Contains("refused size"));
    }
}

}  // namespace
}  // namespace engine
