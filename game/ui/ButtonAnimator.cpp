/*
 * Answers clicks with a sound and a short tween, and runs the bound actions only when the button
 * is clickable. Awake hooks OnClick to the Button on the same object, and the constructor also
 * offers it by name for bindings. canBeClicked is read at each click, so it can change at run
 * time.
 */
#include "game/ui/ButtonAnimator.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

namespace {

constexpr float kPressScale = 0.9f;
constexpr float kPressStepSeconds = 0.05f;
constexpr float kWiggleDegrees = 5;
constexpr float kWiggleSeconds = 0.05f;
constexpr int kWiggleCycles = 3;

}  // namespace

ButtonAnimator::ButtonAnimator() {
    RegisterInvokable("OnClick", [this] { OnClick(); });
}

void ButtonAnimator::Fields(engine::FieldVisitor& v) {
    v("canBeClicked", canBeClicked);
    v("_buttonTransform", _buttonTransform);
    v("_onClickEvents", _onClickEvents);
}

void ButtonAnimator::Awake() {
    // With no node assigned, the component animates its own.
    if (!_buttonTransform) _buttonTransform = &Node();
    _button = Object().GetComponent<engine::Button>();
    if (engine::Button* button = _button.Get()) {
        // The listener is held by the button, so it checks that this component still exists.
        button->onClick.push_back([self = engine::Ref<ButtonAnimator>(this)] {
            if (self) self->OnClick();
        });
    } else {
        engine::Log::Warning(MessagePrefix() +
                             "no Button on the object; OnClick runs only where it is bound");
    }
}

void ButtonAnimator::OnClick() {
    engine::SceneNode* node = _buttonTransform.Get();
    if (!node) return;
    // Clears tweens left from an earlier click, so they do not compete with the new one.
    engine::KillTweens(*node, false);
    GameSounds::Play(Cue::Button, canBeClicked ? 1.0f : 0.8f);

    if (canBeClicked) {
        // The actions run once the press animation is over.
        engine::TweenSequence press = engine::TweensOf(*node).Sequence();
        // Down to 0.9 and back in 0.05 s each, so the actions start about 0.1 s after the click.
        // The scale ends at 1, whatever it was before.
        press.Append(engine::TweenScale(*node, kPressScale, kPressStepSeconds).SetEase(engine::Ease::Linear));
        press.Append(engine::TweenScale(*node, 1.0f, kPressStepSeconds).SetEase(engine::Ease::Linear));
        press.SetTarget(node, node->Object().GetHandle());
        press.OnComplete([self = engine::Ref<ButtonAnimator>(this)] {
            if (self) self->_onClickEvents.Invoke();
        });
        return;
    }

    // Starting at -5 degrees makes the swing to +5 symmetric about upright. It ends on a tilt, so
    // completion sets the angles back to zero. _onClickEvents is not invoked on this path.
    node->SetLocalEulerAngles(engine::Vec3(0, 0, -kWiggleDegrees));
    engine::TweenLocalRotate(*node, engine::Vec3(0, 0, kWiggleDegrees), kWiggleSeconds,
                             engine::RotateMode::Fast)
        .SetEase(engine::Ease::Linear)
        .SetLoops(kWiggleCycles, engine::LoopType::Yoyo)
        .OnComplete([node] { node->SetLocalEulerAngles(engine::Vec3(0)); });
}

}  // namespace Vellicor
