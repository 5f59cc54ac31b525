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
    // Bounded so a vanishing frame time cannot overflow the conversion.
    const float fps = std::min(std::floor(1.0f / unscaledDeltaTime), 1e9f);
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
