#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Button;
}

namespace Vellicor {

// Squashes a button briefly before its actions run, or wiggles it when it is not clickable.
class ButtonAnimator : public engine::Behaviour {
    ENGINE_COMPONENT(ButtonAnimator, "Vellicor::ButtonAnimator")
  public:
    ButtonAnimator();

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;

    void OnClick();

    bool canBeClicked = true;

  private:
    engine::Ref<engine::SceneNode> _buttonTransform;
    engine::BoundCalls _onClickEvents;
    engine::Ref<engine::Button> _button;
};

}  // namespace Vellicor
