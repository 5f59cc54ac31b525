#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class CameraDepth;
}

namespace Vellicor {

// Matches the frame-rate target to the display, then steps the engine's quality level down or
// up at every interval from the frame rate measured in short windows of real time.
class DynamicGraphicsQuality : public engine::Behaviour {
    ENGINE_COMPONENT(DynamicGraphicsQuality, "Vellicor::DynamicGraphicsQuality")
  public:
    DynamicGraphicsQuality();

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void StartAdaptive();
    void PauseAdaptive();
    bool IsRunning() const { return _isRunning; }

    // The display's refresh rate divided by the largest whole factor that keeps it at or above
    // the target; the target itself when the rate is unknown (<= 0) or the target is not positive.
    static int MatchedTargetFrameRate(int targetFrameRate, int refreshRate);
    // A window's frame rate: frames / seconds in single precision, rounded half to even.
    static int WindowFrameRate(int frames, float seconds);

    int ActualTargetFrameRate() const { return _actualTargetFrameRate; }

  private:
    engine::Routine Initialise();
    void CheckSettings();
    void Decide();
    void StepQuality(bool up);
    void AfterQualityChange();

    bool _initImmediately = true;
    float _frameRateCountDuration = 2;
    float _updateQualityInterval = 20;
    int _targetFrameRate = 60;
    int _frameRateThreshold = 10;
    int _minimumQuality = 1;
    int _maximumQuality = 3;
    engine::Ref<engine::CameraDepth> _cameraDepth;
    int _cameraDepthMinQuality = 2;
    engine::BoundCalls _qualityChangeCallback;

    float _lastUpdateQualityTime = 0;
    int _frames = 0;
    int64_t _frameRateTotal = 0;  // wide: a sum of window rates
    int _frameRateCounts = 0;
    float _currentTime = 0;
    int _defaultQuality = 0;
    int _actualTargetFrameRate = 0;
    bool _isRunning = false;
    // Set once the level found at start is known; only then is it restored on destruction.
    bool _hasDefaultQuality = false;
};

}  // namespace Vellicor
