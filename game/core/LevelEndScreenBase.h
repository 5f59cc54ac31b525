#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class RectNode;
class TextLabel;
}  // namespace engine

namespace Vellicor {

// Base of the win and lose screens. The game manager shows one through ShowEndScreen; a derived
// screen calls the base version first (which activates the screen) and then animates.
class LevelEndScreenBase : public engine::Behaviour {
    ENGINE_COMPONENT(LevelEndScreenBase, "Vellicor::LevelEndScreenBase")
  public:
    // Derived screens list these first, then their own fields.
    void Fields(engine::FieldVisitor& v) override;

    virtual void ShowEndScreen(int levelNumber, double coinsEarned);
    void ShowConfetti();
    void PlayHaptics(bool isSuccess);

  protected:
    engine::Ref<engine::SceneObject> _confetti;

  public:
    bool isWinScreen = false;
    engine::Ref<engine::TextLabel> headerText;
    engine::Ref<engine::SceneNode> interactionButton;
    engine::Ref<engine::RectNode> moneyEarnedTransform;
    engine::Ref<engine::TextLabel> moneyEarnedText;

  private:
    friend struct CoreTestAccess;
};

}  // namespace Vellicor
