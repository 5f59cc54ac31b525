#include "game/core/FPSCounter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/TextLabel.h"

namespace Vellicor {

std::string FPSCounter::Format(float unscaledDeltaTime) {
    if (!(unscaledDeltaTime > 0)) return {};
    // A frame time stored as a float is a hair off: 1/60 s reads back as 59.99999 frames per
    // second. The small allowance keeps a steady 60 showing as 60. Bounded so a vanishing frame
    // time cannot overflow the conversion.
    const double fps = std::min(std::floor(1.0 / unscaledDeltaTime + 1e-3), 1e9);
    return "FPS: " + std::to_string(static_cast<long long>(fps));
}

void FPSCounter::Start() {
    _fpsLabel = Object().GetComponent<engine::TextLabel>();
}

void FPSCounter::Update() {
    engine::TextLabel* label = _fpsLabel.Get();
    if (!label) return;
    std::string text = Format(GetWorld().GetClock().unscaledDeltaTime);
    if (!text.empty()) label->SetText(std::move(text));
}

}  // namespace Vellicor
