/*
 * Holds screen, frame-rate and quality settings in one process-wide PlatformState that the classes
 * here read and write. Several setters refuse, clamp or normalise bad input before storing it, so
 * code that writes through Platform::State directly must keep those ranges itself. Nothing here
 * applies a setting to a device.
 */
#include "engine/services/Platform.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace {
constexpr int kMaxVSyncCount = 4;
}

PlatformState& Platform::State() {
    static PlatformState state;
    return state;
}

void Platform::Reset() {
    // Assigns over the existing object, so references from State stay valid and see the defaults.
    State() = PlatformState{};
}

int Screen::Width() {
    return Platform::State().screenWidth;
}
int Screen::Height() {
    return Platform::State().screenHeight;
}

void Screen::SetSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Warning("Screen: refused size " + std::to_string(width) + "x" + std::to_string(height) +
                     "; both sides must be positive");
        return;
    }
    Platform::State().screenWidth = width;
    Platform::State().screenHeight = height;
}

int Screen::GetSleepTimeout() {
    return Platform::State().sleepTimeout;
}

void Screen::SetSleepTimeout(int timeout) {
    // The two named values are negative and have to be let through explicitly; zero is refused.
    if (timeout <= 0 && timeout != SleepTimeout::NeverSleep && timeout != SleepTimeout::SystemSetting) {
        Log::Warning("Screen: refused sleep timeout " + std::to_string(timeout) +
                     "; use seconds, NeverSleep or SystemSetting");
        return;
    }
    Platform::State().sleepTimeout = timeout;
}

int Screen::RefreshRate() {
    return Platform::State().refreshRate;
}

void Screen::SetRefreshRate(int hertz) {
    if (hertz <= 0) {
        Log::Warning("Screen: refused refresh rate " + std::to_string(hertz) + " Hz");
        return;
    }
    Platform::State().refreshRate = hertz;
}

int Application::TargetFrameRate() {
    return Platform::State().targetFrameRate;
}

void Application::SetTargetFrameRate(int framesPerSecond) {
    // Every non-positive rate becomes -1, so readers have one value to test for.
    Platform::State().targetFrameRate = framesPerSecond > 0 ? framesPerSecond : -1;
}

int QualitySettings::GetQualityLevel() {
    return Platform::State().qualityLevel;
}

void QualitySettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    PlatformState& state = Platform::State();
    int last = static_cast<int>(state.qualityNames.size()) - 1;
    // std::clamp needs last to be at least 0, which SetNames preserves by refusing empty lists.
    // With three names, level 7 becomes 2.
    int clamped = std::clamp(level, 0, last);
    if (clamped != level)
        Log::Warning("QualitySettings: level " + std::to_string(level) + " is outside 0.." +
                     std::to_string(last) + "; using " + std::to_string(clamped));
    state.qualityLevel = clamped;
    // Overwritten on each call, even when the level stays the same.
    state.qualityExpensiveApplied = applyExpensiveChanges;
}

const std::vector<std::string>& QualitySettings::Names() {
    return Platform::State().qualityNames;
}

void QualitySettings::SetNames(std::vector<std::string> names) {
    if (names.empty()) {
        Log::Warning("QualitySettings: refused an empty list of quality levels");
        return;
    }
    PlatformState& state = Platform::State();
    state.qualityNames = std::move(names);
    // Keeps the index, not the name: level 2 becomes 1 when the new list has two entries.
    state.qualityLevel = std::min(state.qualityLevel, static_cast<int>(state.qualityNames.size()) - 1);
}

int QualitySettings::VSyncCount() {
    return Platform::State().vSyncCount;
}

void QualitySettings::SetVSyncCount(int count) {
    Platform::State().vSyncCount = std::clamp(count, 0, kMaxVSyncCount);
}

}  // namespace engine
