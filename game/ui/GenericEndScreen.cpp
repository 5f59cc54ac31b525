/*
 * Fills in an end screen's texts and look, then plays a tween sequence for a win or a loss.
 * ShowEndScreen runs the base class first and then PlayBannerSequence, which writes all text
 * before building any step. The step builders take their objects through small tween helpers that
 * put an empty step in place of a missing object. On a win, callbacks inside the sequence trigger
 * the glow, confetti, shine and earnings fade. _sequence holds the running sequence so that a
 * repeated show can replace it.
 */
#include "game/ui/GenericEndScreen.h"

#include <cmath>
#include <string>

#include "engine/core/NumberText.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"
#include "game/economy/CurrencyManager.h"
#include "game/ui/EndScreenLook.h"
#include "game/ui/ScrollingUVs.h"

namespace Vellicor {

namespace {

using engine::Ease;
using engine::Tween;
using engine::TweenManager;

// A missing object gets an empty step of the same length, so the rest keeps its timing.
Tween Pause(TweenManager& tweens, float duration) {
    return tweens.Virtual(0, 1, duration, [](float) {});
}

Tween GroupAlpha(TweenManager& tweens, engine::CanvasGroup* group, float end, float duration) {
    if (!group) return Pause(tweens, duration);
    return tweens.To(
        group, group->GetHandle(), [group] { return group->alpha; }, [group](float a) { group->alpha = a; },
        end, duration);
}

Tween ImageAlpha(TweenManager& tweens, engine::Image* image, float end, float duration) {
    if (!image) return Pause(tweens, duration);
    return tweens.To(
        image, image->GetHandle(), [image] { return image->Alpha(); },
        [image](float a) { image->SetAlpha(a); }, end, duration);
}

// Only x is animated; y is read again at each step, so a change made to it meanwhile is kept.
Tween AnchoredX(TweenManager& tweens, engine::RectNode* rect, float end, float duration) {
    if (!rect) return Pause(tweens, duration);
    return tweens.To(
        rect, rect->GetHandle(), [rect] { return rect->AnchoredPosition().x; },
        [rect](float x) { rect->SetAnchoredPosition(engine::Vec2(x, rect->AnchoredPosition().y)); }, end,
        duration);
}

// Goes from the node's current scale, even an uneven one, to the same value on all three axes.
Tween UniformScale(TweenManager& tweens, engine::SceneNode* node, float end, float duration) {
    if (!node) return Pause(tweens, duration);
    return tweens.To(
        node, node->Object().GetHandle(), [node] { return node->LocalScale(); },
        [node](const engine::Vec3& s) { node->SetLocalScale(s); }, engine::Vec3(end), duration);
}

}  // namespace

void GenericEndScreen::Fields(engine::FieldVisitor& v) {
    LevelEndScreenBase::Fields(v);
    v("_rootCanvasGroup", _rootCanvasGroup);
    v("_banner", _banner);
    v("_bannerCanvasGroup", _bannerCanvasGroup);
    v("_scaleContainer", _scaleContainer);
    v("_glow", _glow);
    v("_scrollingShine", _scrollingShine);
    v("_moneyEarnedCanvasGroup", _moneyEarnedCanvasGroup);
    v("_titleText", _titleText);
    v("_bannerImage", _bannerImage);
    v("_multiplierBadge", _multiplierBadge);
    v("_multiplierText", _multiplierText);
}

// The base class goes first, then this class writes its own texts and starts the animation.
void GenericEndScreen::ShowEndScreen(int levelNumber, double coinsEarned) {
    LevelEndScreenBase::ShowEndScreen(levelNumber, coinsEarned);
    PlayBannerSequence(levelNumber, coinsEarned);
}

std::string GenericEndScreen::EarningsText(double coinsEarned) {
    // Whole amounts go to FixedText and others to ShortestText. The finite check is needed because
    // infinity equals its own floor and would otherwise pass as whole.
    const std::string number = std::isfinite(coinsEarned) && coinsEarned == std::floor(coinsEarned)
                                   ? engine::FixedText(coinsEarned)
                                   : engine::ShortestText(coinsEarned);
    // A loss of coins reads "-5", not "+-5".
    const std::string sign = number.front() == '-' ? "" : "+";
    return sign + number + " <sprite=0>";
}

std::string GenericEndScreen::HeaderText(int levelNumber, bool isWin) {
    return "LEVEL " + std::to_string(levelNumber) + (isWin ? "\nCOMPLETED" : "\nFAILED");
}

std::string GenericEndScreen::MultiplierText(int multiplier) {
    // An empty result is also the signal by which ApplyLook hides the badge.
    if (multiplier <= 1) return {};
    std::string text = "x";
    text += std::to_string(multiplier);
    return text;
}

// Without an EndScreenLook in the world, the title and banner stay untouched, but the multiplier
// label is still cleared and its badge hidden.
void GenericEndScreen::ApplyLook() {
    const EndScreenLook* look = GetWorld().FindComponent<EndScreenLook>();
    std::string multiplier;
    if (look) {
        const std::string& title = isWinScreen ? look->winTitle : look->loseTitle;
        if (engine::TextLabel* label = _titleText.Get(); label && !title.empty()) label->SetText(title);
        const engine::Color& color = isWinScreen ? look->winColor : look->loseColor;
        // A colour with zero alpha counts as not set, so the banner keeps its own.
        if (engine::Image* banner = _bannerImage.Get(); banner && color.a > 0) banner->color = color;
        const CurrencyManager* wallet = GetWorld().FindComponent<CurrencyManager>();
        // The badge needs all three: a win, a look that asks for it and a wallet to read. A
        // multiplier of 1 still leaves the text empty.
        if (isWinScreen && look->showMultiplier && wallet) multiplier = MultiplierText(wallet->multiplier);
    }
    if (engine::TextLabel* label = _multiplierText.Get()) label->SetText(multiplier);
    if (engine::SceneObject* badge = _multiplierBadge.Get()) badge->SetActive(!multiplier.empty());
}

void GenericEndScreen::PlayBannerSequence(int levelNumber, double coinsEarned) {
    ApplyLook();
    if (engine::TextLabel* label = moneyEarnedText.Get()) label->SetText(EarningsText(coinsEarned));
    // Has to follow SetText, since the width is measured from the new text.
    FitEarningsLine();
    if (engine::TextLabel* header = headerText.Get()) header->SetText(HeaderText(levelNumber, isWinScreen));

    TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    tweens.Kill(_sequence);  // shown again: the newer choreography wins
    engine::TweenSequence sequence = tweens.Sequence();
    sequence.SetTarget(this, GetHandle());
    if (isWinScreen)
        BuildWinSteps(sequence);
    else
        BuildLoseSteps(sequence);
    // Remembered so that the next show can kill this sequence.
    _sequence = sequence.Id();
}

// Timeline: fade in to 0.3 s, banner slide to 0.6, pop to 0.8, settle to 1.15, then the button
// after a further 0.5 s delay. Append starts a new step and Join runs beside the last one.
void GenericEndScreen::BuildWinSteps(engine::TweenSequence& sequence) {
    TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    engine::CanvasGroup* root = _rootCanvasGroup.Get();
    // Only the root is reset here. The other steps start from the values their objects hold, so
    // the banner's offset and the button's small scale must come from elsewhere.
    if (root) root->alpha = 0;
    sequence.Append(GroupAlpha(tweens, root, 1, 0.3f).SetEase(Ease::Linear));
    sequence.Append(AnchoredX(tweens, _banner.Get(), 0, 0.3f));  // the library's default ease
    // OnWinPop runs when the scale peaks at 1.15, which switches the glow on just before the next
    // step fades it out.
    sequence.Append(UniformScale(tweens, _scaleContainer.Get(), 1.15f, 0.2f)
                        .SetEase(Ease::Linear)
                        .OnComplete([self = engine::Ref<GenericEndScreen>(this)] {
                            if (self) self->OnWinPop();
                        }));
    sequence.Append(ImageAlpha(tweens, _glow.Get(), 0, 0.35f).SetEase(Ease::Linear));
    sequence.Join(UniformScale(tweens, _scaleContainer.Get(), 1, 0.35f)
                      .SetEase(Ease::Linear)
                      .OnComplete([self = engine::Ref<GenericEndScreen>(this)] {
                          if (self) self->OnWinSettled();
                      }));
    sequence.Join(GroupAlpha(tweens, _bannerCanvasGroup.Get(), 1, 0.35f).SetEase(Ease::Linear));
    sequence.Append(
        UniformScale(tweens, interactionButton.Get(), 1, 0.3f).SetEase(Ease::OutBack).SetDelay(0.5f));
}

// Shorter than the win: the earnings fade in beside the banner slide, and glow, shine and confetti
// take no part. The slide ends at 0.65 s and the settling at 1.0.
void GenericEndScreen::BuildLoseSteps(engine::TweenSequence& sequence) {
    TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    engine::CanvasGroup* root = _rootCanvasGroup.Get();
    if (root) root->alpha = 0;
    sequence.Append(GroupAlpha(tweens, root, 1, 0.3f).SetEase(Ease::Linear));
    sequence.Append(AnchoredX(tweens, _banner.Get(), 0, 0.35f).SetEase(Ease::OutQuad));
    sequence.Join(GroupAlpha(tweens, _moneyEarnedCanvasGroup.Get(), 1, 0.25f).SetEase(Ease::OutQuad));
    // Zero duration makes the scale jump to 1.15 at once; the step below then eases it back to 1,
    // and the haptics mark the jump.
    sequence.Append(UniformScale(tweens, _scaleContainer.Get(), 1.15f, 0)
                        .SetEase(Ease::Linear)
                        .OnComplete([self = engine::Ref<GenericEndScreen>(this)] {
                            if (self) self->PlayHaptics(false);
                        }));
    sequence.Append(UniformScale(tweens, _scaleContainer.Get(), 1, 0.35f).SetEase(Ease::Linear));
    sequence.Join(GroupAlpha(tweens, _bannerCanvasGroup.Get(), 1, 0.35f).SetEase(Ease::Linear));
    sequence.Append(
        UniformScale(tweens, interactionButton.Get(), 1, 0.3f).SetEase(Ease::OutBack).SetDelay(0.5f));
}

// The engine has no layout groups: the earnings box takes the width the new text needs.
void GenericEndScreen::FitEarningsLine() {
    engine::RectNode* box = moneyEarnedTransform.Get();
    engine::TextLabel* label = moneyEarnedText.Get();
    if (!box || !label) return;
    if (box->anchorMin.x != box->anchorMax.x) return;  // stretched by its anchors: nothing to fit
    // With both anchors at the same x, sizeDelta.x is the box's width itself, so a preferred width
    // of 180 gives a box 180 wide.
    box->sizeDelta.x = label->PreferredSize().x;
}

// The glow object is made active here because fading its alpha would show nothing on an inactive
// one.
void GenericEndScreen::OnWinPop() {
    PlayHaptics(true);
    if (engine::Image* glow = _glow.Get()) glow->Object().SetActive(true);
    ShowConfetti();
}

void GenericEndScreen::OnWinSettled() {
    if (ScrollingUVs* shine = _scrollingShine.Get()) shine->SetEnabled(true);
    engine::CanvasGroup* money = _moneyEarnedCanvasGroup.Get();
    // This fade is a tween of its own, started after the settling and not part of _sequence, so
    // killing the sequence does not stop it.
    if (money) GroupAlpha(engine::TweenManager::Of(GetWorld()), money, 1, 0.25f).SetEase(Ease::OutQuad);
}

}  // namespace Vellicor
