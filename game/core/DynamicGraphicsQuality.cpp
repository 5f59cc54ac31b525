/*
 * Measures the frame rate and moves the quality level one step at a time to keep near a target.
 * Start checks the settings and runs Initialise, which sets the frame rate target and, if asked,
 * begins measuring after a short wait. Update then counts frames in windows, and at each interval
 * Decide compares the average of the finished windows with a limit and calls StepQuality. The
 * level found at the start is put back in OnDestroy.
 */
#include "game/core/DynamicGraphicsQuality.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/CameraDepth.h"
#include "engine/services/Platform.h"

namespace Vellicor {

namespace {

constexpr float kDefaultCountDuration = 2;
constexpr int kDefaultTargetFrameRate = 60;
// No display runs faster; keeps the sums far from overflowing with odd window lengths.
constexpr float kMaxWindowFrameRate = 1000000;

}  // namespace

DynamicGraphicsQuality::DynamicGraphicsQuality() {
    RegisterInvokable("StartAdaptive", [this] { StartAdaptive(); });
    RegisterInvokable("PauseAdaptive", [this] { PauseAdaptive(); });
}

void DynamicGraphicsQuality::Fields(engine::FieldVisitor& v) {
    v("_initImmediately", _initImmediately);
    v("_frameRateCountDuration", _frameRateCountDuration);
    v("_updateQualityInterval", _updateQualityInterval);
    v("_targetFrameRate", _targetFrameRate);
    v("_frameRateThreshold", _frameRateThreshold);
    v("_minimumQuality", _minimumQuality);
    v("_maximumQuality", _maximumQuality);
    v("_cameraDepth", _cameraDepth);
    v("_cameraDepthMinQuality", _cameraDepthMinQuality);
    v("_qualityChangeCallback", _qualityChangeCallback);
}

int DynamicGraphicsQuality::MatchedTargetFrameRate(int targetFrameRate, int refreshRate) {
    if (targetFrameRate <= 0 || refreshRate <= 0 || refreshRate == targetFrameRate) return targetFrameRate;
    if (refreshRate < targetFrameRate) return refreshRate;
    // Picks a rate that fits a whole number of refreshes per frame: for a target of 60, a 144 Hz
    // display gives 144 / 2 = 72 and a 75 Hz display gives 75. The integer division rounds down,
    // so 165 Hz gives 82.
    return refreshRate / (refreshRate / targetFrameRate);
}

// 121 frames in 2 s are 60.5, which rounds to 60. The seconds must be positive, which
// CheckSettings sees to; the clamp comes before the cast because converting an out-of-range float
// to int is undefined.
int DynamicGraphicsQuality::WindowFrameRate(int frames, float seconds) {
    const float rate = static_cast<float>(frames) / seconds;
    // nearbyint rounds in the default mode: to nearest, ties to even.
    return static_cast<int>(std::nearbyint(std::clamp(rate, 0.0f, kMaxWindowFrameRate)));
}

void DynamicGraphicsQuality::CheckSettings() {
    const std::string who = MessagePrefix();
    // The negated test also catches NaN, and an infinite window would never close.
    if (!(_frameRateCountDuration > 0) || !std::isfinite(_frameRateCountDuration)) {
        engine::Log::Warning(who + "_frameRateCountDuration is " + std::to_string(_frameRateCountDuration) +
                             "; a measuring window must last a positive number of seconds, using " +
                             std::to_string(kDefaultCountDuration));
        _frameRateCountDuration = kDefaultCountDuration;
    }
    if (_targetFrameRate <= 0) {
        engine::Log::Warning(who + "_targetFrameRate is " + std::to_string(_targetFrameRate) +
                             "; it must be positive, using " + std::to_string(kDefaultTargetFrameRate));
        _targetFrameRate = kDefaultTargetFrameRate;
    }
}

void DynamicGraphicsQuality::Start() {
    CheckSettings();
    StartRoutine(Initialise());
}

engine::Routine DynamicGraphicsQuality::Initialise() {
    // Read before this component changes the level; the flag tells OnDestroy that there is a level
    // to put back.
    _defaultQuality = engine::QualitySettings::GetQualityLevel();
    _hasDefaultQuality = true;
    _actualTargetFrameRate = MatchedTargetFrameRate(_targetFrameRate, engine::Screen::RefreshRate());
    engine::Application::SetTargetFrameRate(_actualTargetFrameRate);
    engine::QualitySettings::SetVSyncCount(0);
    // The level has not changed yet, but this brings the camera depth and the callback's listeners
    // in line with it.
    AfterQualityChange();
    // Cleared before the wait, so a StartAdaptive call made during the wait is not undone.
    _isRunning = false;
    co_await engine::WaitFrames(3);
    if (_initImmediately) StartAdaptive();
}

// Drops everything measured so far, so a restart after a pause does not mix old windows with new
// ones.
void DynamicGraphicsQuality::StartAdaptive() {
    _lastUpdateQualityTime = 0;
    _frames = 0;
    _frameRateTotal = 0;
    _frameRateCounts = 0;
    _currentTime = 0;
    _isRunning = true;
}

void DynamicGraphicsQuality::PauseAdaptive() {
    _isRunning = false;
}

void DynamicGraphicsQuality::Update() {
    if (!_isRunning) return;
    // Unscaled time keeps slow motion or a stopped time scale from distorting the measured rate.
    const float dt = GetWorld().GetClock().unscaledDeltaTime;
    _frames += 1;
    _currentTime += dt;
    if (_currentTime >= _frameRateCountDuration) {
        // Time beyond the window's end is dropped, and the rate uses the nominal length: 120
        // frames count as 60 per second for a 2 s window even if it closed at 2.01 s.
        _currentTime = 0;
        _frameRateTotal += WindowFrameRate(_frames, _frameRateCountDuration);
        _frames = 0;
        _frameRateCounts += 1;
    }
    _lastUpdateQualityTime += dt;
    if (_lastUpdateQualityTime >= _updateQualityInterval) Decide();
}

void DynamicGraphicsQuality::Decide() {
    // If no window has closed yet, the level stays and only the interval starts again.
    if (_frameRateCounts >= 1) {
        const int64_t average = _frameRateTotal / _frameRateCounts;
        // With a target of 60 and a threshold of 5 the limit is 55: an average of 54 steps down,
        // 56 steps up and 55 changes nothing. The subtraction is done in 64 bits so that extreme
        // settings cannot overflow.
        const int64_t limit = static_cast<int64_t>(_actualTargetFrameRate) - _frameRateThreshold;
        if (average < limit)
            StepQuality(false);
        else if (average > limit)
            StepQuality(true);
    }
    // Windows run on across decisions: _frames and _currentTime stay.
    _lastUpdateQualityTime = 0;
    _frameRateTotal = 0;
    _frameRateCounts = 0;
}

void DynamicGraphicsQuality::StepQuality(bool up) {
    const int level = engine::QualitySettings::GetQualityLevel();
    // Bounds beyond the engine's list of levels would only produce clamping warnings.
    const int last = static_cast<int>(engine::QualitySettings::Names().size()) - 1;
    if (up) {
        // With four levels the last is 3, so a maximum of 5 still stops at 3.
        if (level < std::min(_maximumQuality, last)) {
            engine::QualitySettings::SetQualityLevel(level + 1, false);
            engine::Log::Info("Increase quality level");
        }
    } else if (level > std::max(_minimumQuality, 0)) {
        engine::QualitySettings::SetQualityLevel(level - 1, false);
        engine::Log::Info("Decrease quality level");
    }
    // Runs even when a bound kept the level as it was, so the callback does not prove a change.
    AfterQualityChange();
}

void DynamicGraphicsQuality::AfterQualityChange() {
    if (engine::CameraDepth* depth = _cameraDepth.Get()) {
        depth->renderDepth = engine::QualitySettings::GetQualityLevel() >= _cameraDepthMinQuality;
        // The camera takes the flag up when the component switches on.
        depth->SetEnabled(false);
        depth->SetEnabled(true);
    }
    // Invoked whether or not a camera depth component is set, and after that component has been
    // updated.
    _qualityChangeCallback.Invoke();
}

void DynamicGraphicsQuality::OnDestroy() {
    if (_hasDefaultQuality) engine::QualitySettings::SetQualityLevel(_defaultQuality, true);
}

}  // namespace Vellicor
