#pragma once

#include <string>

#include "engine/core/Behaviour.h"

namespace engine {
class TextLabel;
}

namespace Vellicor {

// Debug label showing the frame rate of the last frame, in real time.
class FPSCounter : public engine::Behaviour {
    ENGINE_COMPONENT(FPSCounter, "Vellicor::FPSCounter")
  public:
    void Start() override;
    void Update() override;

    // "FPS: " and the whole part of 1 / the frame's real duration; empty for a duration <= 0.
    static std::string Format(float unscaledDeltaTime);

  private:
    engine::Ref<engine::TextLabel> _fpsLabel;
};

}  // namespace Vellicor
