#pragma once

#include <cstdint>

namespace engine {

// Times are doubles so long sessions keep their precision; frame durations are floats.
struct Clock {
    double time = 0;      // game time, scaled
    double realTime = 0;  // unscaled
    double fixedTime = 0;
    double sceneLoadTime = 0;  // game time when the active scene was loaded
    float deltaTime = 0;       // scaled; fixedDeltaTime inside FixedUpdate
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0;
    bool inFixedStep = false;
    // True when frames follow the OS clock (the window). False on the virtual clock of headless
    // runs and tests, where everything, background scene loads included, takes a number of
    // frames that does not depend on how the OS schedules threads.
    bool wallClock = false;

    double TimeSinceSceneLoad() const { return time - sceneLoadTime; }
};

}  // namespace engine
