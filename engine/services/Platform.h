#pragma once
// Screen, frame-rate and quality settings as plain process-wide state. The window build reads and
// applies them; headless runs and tests only keep them.

#include <string>
#include <vector>

namespace engine {

struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

struct PlatformState {
    int screenWidth = 1080;
    int screenHeight = 1920;
    // Seconds of inactivity before the display sleeps, or one of the SleepTimeout values.
    int sleepTimeout = SleepTimeout::SystemSetting;
    int refreshRate = 60;
    // -1: the platform's default rate.
    int targetFrameRate = -1;
    std::vector<std::string> qualityNames{"Low", "Medium", "High"};
    int qualityLevel = 2;
    // False when the last level change asked to leave expensive changes (anti-aliasing...) for later.
    bool qualityExpensiveApplied = true;
    // Vertical blanks per frame: 0 (off) to 4.
    int vSyncCount = 1;
};

class Platform {
  public:
    static PlatformState& State();
    static void Reset();
};

class Screen {
  public:
    static int Width();
    static int Height();
    // Non-positive sizes are refused with a log line.
    static void SetSize(int width, int height);
    static int GetSleepTimeout();
    // Seconds (> 0), SleepTimeout::NeverSleep or SleepTimeout::SystemSetting; others refused.
    static void SetSleepTimeout(int timeout);
    static int RefreshRate();
    static void SetRefreshRate(int hertz);
};

class Application {
  public:
    static int TargetFrameRate();
    // Zero or negative means the platform's default and is kept as -1.
    static void SetTargetFrameRate(int framesPerSecond);
};

class QualitySettings {
  public:
    static int GetQualityLevel();
    // Clamped to the list of levels (with a log line when out of range).
    static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    static const std::vector<std::string>& Names();
    // From content; an empty list is refused. The current level is clamped to the new list.
    static void SetNames(std::vector<std::string> names);
    static int VSyncCount();
    // Clamped to 0..4.
    static void SetVSyncCount(int count);
};

}  // namespace engine
