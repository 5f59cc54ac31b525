#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/tween/Tween.h"
#include "game/core/LevelEndScreenBase.h"

namespace engine {
class CanvasGroup;
class Image;
class RectNode;
class TextLabel;
}  // namespace engine

namespace Vellicor {

class ScrollingUVs;

// The win or lose screen: writes its title, header and earnings line, takes the look the level's
// EndScreenLook asks for (title, banner colour, the score multiplier on a win), then plays its
// choreography of fades, a sliding banner and a scale pop, and grows its button in last.
class GenericEndScreen : public LevelEndScreenBase {
    ENGINE_COMPONENT(GenericEndScreen, "Vellicor::GenericEndScreen")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void ShowEndScreen(int levelNumber, double coinsEarned) override;

    // "+120 <sprite=0>": whole amounts as plain digits.
    static std::string EarningsText(double coinsEarned);
    static std::string HeaderText(int levelNumber, bool isWin);
    // "x6"; empty when there is nothing to multiply by.
    static std::string MultiplierText(int multiplier);

  private:
    void ApplyLook();
    void PlayBannerSequence(int levelNumber, double coinsEarned);
    void BuildWinSteps(engine::TweenSequence& sequence);
    void BuildLoseSteps(engine::TweenSequence& sequence);
    void FitEarningsLine();
    void OnWinPop();
    void OnWinSettled();

    engine::Ref<engine::CanvasGroup> _rootCanvasGroup;
    engine::Ref<engine::RectNode> _banner;
    engine::Ref<engine::CanvasGroup> _bannerCanvasGroup;
    engine::Ref<engine::SceneNode> _scaleContainer;
    engine::Ref<engine::Image> _glow;
    engine::Ref<ScrollingUVs> _scrollingShine;
    engine::Ref<engine::CanvasGroup> _moneyEarnedCanvasGroup;
    engine::Ref<engine::TextLabel> _titleText;
    engine::Ref<engine::Image> _bannerImage;
    engine::Ref<engine::SceneObject> _multiplierBadge;
    engine::Ref<engine::TextLabel> _multiplierText;
    engine::TweenId _sequence{};
};

}  // namespace Vellicor
