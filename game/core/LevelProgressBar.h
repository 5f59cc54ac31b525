#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/tween/Tween.h"

namespace engine {
class Slider;
class TextLabel;
}  // namespace engine

namespace Vellicor {

// The level progress bar at the top of the screen, with the current and next level numbers.
class LevelProgressBar : public engine::Behaviour {
    ENGINE_COMPONENT(LevelProgressBar, "Vellicor::LevelProgressBar")
  public:
    // Passed to UpdateProgressBar at the finish: fills the bar and stops further updates.
    static constexpr float kFinished = -1.0f;

    void Fields(engine::FieldVisitor& v) override;

    void InitProgressBar(int levelNumber);
    void SetProgressBarValues(float minValue, float maxValue);
    void UpdateProgressBar(float value);

    bool CanUpdate() const { return _canUpdateProgressBar; }

  private:
    friend struct CoreTestAccess;

    engine::Ref<engine::Slider> _progressSlider;
    engine::Ref<engine::TextLabel> _currentLevelNumber;
    engine::Ref<engine::TextLabel> _nextLevelNumber;
    std::string _levelNumberPrefix;
    bool _canUpdateProgressBar = false;

    engine::TweenId _valueTween{};
};

}  // namespace Vellicor
