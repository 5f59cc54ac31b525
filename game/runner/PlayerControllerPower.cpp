// The runner's power: its level and stage, the bar, the stage changes and the floating texts.

#include <algorithm>
#include <cmath>
#include <string>
#include "game/runner/PlayerController.h"

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Haptics.h"
#include "engine/spline/Spline.h"
#include "game/common/AnimatorExtensions.h"
#include "game/common/CameraExtensions.h"
#include "game/common/CameraFollow.h"
#include "game/common/GameSounds.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/core/LevelProgressBar.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/Collectable.h"
#include "game/runner/DividerCollider.h"
#include "game/runner/EnemyController.h"
#include "game/runner/FinishSection.h"
#include "game/runner/Gate.h"
#include "game/runner/GateManager.h"
#include "game/runner/PowerText.h"
#include "game/runner/Ragdoll.h"
#include "game/runner/TransformationHandler.h"

namespace Vellicor {

namespace {

// Null when there is no game manager; both callers test it, so power still works without one and
// just reports no defeat and finds no camera.
GameManager* Game() {
    return GameManager::Instance.Get();
}

}  // namespace

// Adds power (negative for a loss), then compares the new total with the current stage's range to
// choose between moving the bar and changing stage. A call moves one stage at most: with stages
// 0-10, 10-20 and 20-30, a gain of 20 at power 5 gives 25 but goes from stage 0 to 1, and the next
// call takes the step to 2. _currentPowerStage must already be a valid index into _powerLevels.
void PlayerController::UpdatePowerLevel(float power, float tweenDuration) {
    if (_powerLevels.empty()) return;
    _powerLevel += power;
    const float top = _powerLevels.back().maxPower;
    // std::clamp passes NaN through, so it has to be caught first; it counts as no power left and
    // leads to defeat below.
    if (std::isnan(_powerLevel)) _powerLevel = 0;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    _powerLevel = std::clamp(_powerLevel, 0.0f, std::max(top, 0.0f));
    // Power is kept whole by dropping the fraction: 0.8 becomes 0 and so is a defeat.
    _powerLevel = std::trunc(_powerLevel);
    // There is no return here: the bar or stage is still brought to the new value after the
    // defeat.
    if (_powerLevel <= 0) {
        KillPlayer();
        if (GameManager* gm = Game()) gm->LevelFailed();
    }
    const int32_t s = _currentPowerStage;
    const PowerLevels& stage = _powerLevels[static_cast<size_t>(s)];
    const bool last = s + 1 >= static_cast<int32_t>(_powerLevels.size());
    // The minimum belongs to the stage and the maximum to the next one: with 0-10 and 10-20, a
    // power of exactly 10 leaves the first stage.
    if (_powerLevel >= stage.minPower && _powerLevel < stage.maxPower) {
        RefreshPowerBar(tweenDuration);
    } else if (_powerLevel < stage.minPower) {
        if (s == 0) {
            // A first stage that starts above 0 has nowhere lower to go.
            RefreshPowerBar(tweenDuration);
            return;
        }
        // Set before ShowStageChange, which reads it as the target of the walk blend and, through
        // RefreshPowerBar, for the bar's new range.
        _currentPowerStage = s - 1;
        GameSounds::PlayAt(Cue::PowerDown, Node().Position());
        ShowStageChange(true, tweenDuration);
        // s is still the old stage, so s - 1 is the one just entered.
        if (TransformationHandler* t = _transformationHandler.Get()) t->ShowTransformation(s - 1, false);
    } else if (last) {
        // Reached when power equals the last stage's maximum, the clamp's upper limit: the bar
        // shows full and the stage stays.
        RefreshPowerBar(tweenDuration);
    } else {
        _currentPowerStage = s + 1;
        GameSounds::PlayAt(Cue::PowerUp, Node().Position());
        ShowStageChange(false, tweenDuration);
        if (TransformationHandler* t = _transformationHandler.Get()) t->ShowTransformation(s + 1, true);
    }
}

// Shows the power and stage as they are at the moment of the call, so a delayed call from
// ShowStageChange picks up changes made meanwhile. Needs a non-empty _powerLevels.
void PlayerController::RefreshPowerBar(float tweenDuration) {
    const PowerLevels& stage = _powerLevels[static_cast<size_t>(_currentPowerStage)];
    if (engine::Slider* slider = _powerLevelSlider.Get()) {
        slider->SetMinValue(stage.minPower);
        slider->SetMaxValue(stage.maxPower);
        // An older tween left running would pull the slider towards its own target at the same
        // time.
        engine::KillTweens(*slider);
        engine::TweenValue(*slider, _powerLevel, tweenDuration).SetEase(engine::Ease::Linear);
    }
    if (engine::TextLabel* label = _powerLevelText.Get()) {
        label->SetText(stage.text);
        label->color = stage.color;
    }
    if (engine::Image* fill = _powerLevelFill.Get()) fill->color = stage.color;
}

// Plays a stage change on the bar in two steps. Going from 8 to 12 over stages 0-10 and 10-20, the
// bar first fills to 10, then takes the range 10-20 and rises to 12.
void PlayerController::ShowStageChange(bool devolving, float tweenDuration) {
    if (engine::Slider* slider = _powerLevelSlider.Get()) {
        engine::KillTweens(*slider);
        // The slider still has the old stage's limits here, since RefreshPowerBar has not run yet
        // for the new one.
        const float end = devolving ? slider->MinValue() : slider->MaxValue();
        engine::Ref<PlayerController> self(this);
        engine::TweenValue(*slider, end, 0.1f)
            .SetEase(engine::Ease::Linear)
            .OnComplete([self, tweenDuration] {
                // The component may be gone by the time the tween ends, hence the reference
                // checked here instead of a captured this.
                if (PlayerController* p = self.Get()) p->RefreshPowerBar(tweenDuration);
            });
    }
    // Read from one animator but written to all in _animators, so the models walk alike after a
    // switch of parts.
    const float from = _animator ? _animator->GetFloat("WalkBlend") : 0.0f;
    const float to = static_cast<float>(_currentPowerStage);
    engine::Ref<PlayerController> self(this);
    engine::TweenManager::Of(GetWorld())
        .Virtual(from, to, 0.2f,
                 [self](float b) {
                     if (PlayerController* p = self.Get())
                         for (const auto& a : p->_animators)
                             if (engine::Animator* animator = a.Get()) animator->SetFloat("WalkBlend", b);
                 })
        .SetEase(engine::Ease::Linear);
}

// Does nothing without a text template; without a spawn point the text appears at the runner's own
// position.
void PlayerController::SpawnPowerText(float power) {
    if (!_powerTextVFX) return;
    engine::SceneNode* point = _powerTextSpawnPoint.Get();
    const engine::Vec3 at = point ? point->Position() : Node().Position();
    engine::SceneObject* text = GetWorld().Instantiate(*_powerTextVFX, at, engine::Quat(1, 0, 0, 0));
    if (!text) return;
    if (GameManager* gm = Game())
        if (engine::Camera* cam = gm->mainCam.Get()) text->Node().SetParent(&cam->Node(), true);
    // Done after the parenting, because local angles count from the parent: zero then lines the
    // text up with the camera.
    text->Node().SetLocalEulerAngles(engine::Vec3(0));
    if (PowerText* p = text->GetComponent<PowerText>()) p->ShowPower(power);
}

}  // namespace Vellicor
