/*
 * Drives a slider and two level labels. InitProgressBar resets the display, SetProgressBarValues
 * sets the range and opens the gate for updates, and UpdateProgressBar then eases the slider
 * towards each new value until kFinished closes the gate.
 */
#include "game/core/LevelProgressBar.h"

#include <cstdint>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/TextLabel.h"

namespace Vellicor {

void LevelProgressBar::Fields(engine::FieldVisitor& v) {
    v("_progressSlider", _progressSlider);
    v("_currentLevelNumber", _currentLevelNumber);
    v("_nextLevelNumber", _nextLevelNumber);
    v("_levelNumberPrefix", _levelNumberPrefix);
    v("_canUpdateProgressBar", _canUpdateProgressBar);
}

// Does not open the gate for updates. The next-level label is optional and its absence goes
// unreported, unlike the slider and the current label.
void LevelProgressBar::InitProgressBar(int levelNumber) {
    if (engine::Slider* slider = _progressSlider.Get())
        slider->SetValue(0);
    else
        engine::Log::Error(MessagePrefix() + "no _progressSlider");
    // 64-bit so the next number cannot wrap round.
    const auto number = static_cast<int64_t>(levelNumber);
    if (engine::TextLabel* label = _currentLevelNumber.Get())
        label->SetText(_levelNumberPrefix + std::to_string(number));
    else
        engine::Log::Error(MessagePrefix() + "no _currentLevelNumber");
    if (engine::TextLabel* label = _nextLevelNumber.Get())
        label->SetText(_levelNumberPrefix + std::to_string(number + 1));
}

// Values given to UpdateProgressBar are in this same range, not a fraction from 0 to 1. A call
// after the finish lets updates through again.
void LevelProgressBar::SetProgressBarValues(float minValue, float maxValue) {
    if (engine::Slider* slider = _progressSlider.Get()) {
        slider->SetMinValue(minValue);
        slider->SetMaxValue(maxValue);
    }
    _canUpdateProgressBar = true;
}

void LevelProgressBar::UpdateProgressBar(float value) {
    if (!_canUpdateProgressBar) return;
    engine::Slider* slider = _progressSlider.Get();
    float target = value;
    // An exact comparison works because callers pass the constant itself; -1 can therefore not
    // serve as an ordinary progress value. The gate closes even when there is no slider.
    if (value == kFinished) {
        _canUpdateProgressBar = false;
        if (slider) target = slider->MaxValue();
    }
    if (!slider) return;
    engine::TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    // Updates come every frame: the newest target replaces the one still on its way.
    tweens.Kill(_valueTween);
    _valueTween = engine::TweenValue(*slider, target, 0.1f).SetEase(engine::Ease::Linear).Id();
}

}  // namespace Vellicor
