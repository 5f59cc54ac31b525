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
}  // namespace engine

namespace Vellicor {

class ScrollingUVs;

// The win or lose screen: writes its title and earnings line, then plays its choreography of
// fades, a sliding banner and a scale pop, and grows its button in last.
class GenericEndScreen : public LevelEndScreenBase {
    ENGINE_COMPONENT(GenericEndScreen, "Vellicor::GenericEndScreen")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void ShowEndScreen(int levelNumber, double coinsEarned) override;

    // "+120 <sprite=0>": whole amounts as plain digits.
    static std::string EarningsText(double coinsEarned);
    static std::string HeaderText(int levelNumber, bool isWin);

  private:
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
    engine::TweenId _sequence{};
};

}  // namespace Vellicor
