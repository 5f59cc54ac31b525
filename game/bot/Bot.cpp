/*
 * Turns each frame into the first of these that applies: lift a pending tap, press the end
 * screen's button, press the start control, let a strategy act. A tap therefore spans two calls of
 * Think, and the call that lifts it does nothing else. The waits count calls, not seconds.
 */
#include "game/bot/Bot.h"

#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "game/core/LevelEndScreenBase.h"

namespace Vellicor::bot {

namespace {
// The end screen animates in; its button is pressed once it has been up this many frames.
constexpr int kEndScreenSettleFrames = 90;
constexpr int kStartWaitFrames = 40;
}  // namespace

Bot::Bot(BotOptions options) : options_(options) {
    // The order is the priority: Think stops at the first strategy that applies.
    strategies_.push_back(MakeShooterStrategy(options_));
    strategies_.push_back(MakeRunnerStrategy(options_));
}

Bot::~Bot() = default;

void Bot::Tap(engine::World& world, float x, float y) {
    world.GetInput().PressPointer({x, y});
    tapping_ = true;
}

bool Bot::FinishTap(engine::World& world) {
    if (!tapping_) return false;
    world.GetInput().ReleasePointer();
    tapping_ = false;
    return true;
}

bool Bot::TapStartControl(engine::World& world) {
    if (startTapped_) return false;
    // The scene opens behind a fading panel that takes the pointer; a player waits for it too.
    if (++sceneFrames_ < kStartWaitFrames) return true;
    // Set before the button is looked up, so a scene without a usable StartButton is tried once
    // and the strategies act from this same frame.
    startTapped_ = true;
    sceneFrames_ = 0;
    const engine::SceneObject* start = world.FindByName("StartButton");
    const engine::RectNode* rect = start ? start->GetComponent<engine::RectNode>() : nullptr;
    const engine::Button* button = start ? start->GetComponent<engine::Button>() : nullptr;
    if (!rect || !button || !button->IsInteractable()) return false;
    const engine::Vec2 at = rect->ScreenRect().Center();
    Tap(world, at.x, at.y);
    return true;
}

bool Bot::TapEndScreenButton(engine::World& world) {
    for (const LevelEndScreenBase* screen : world.FindComponents<LevelEndScreenBase>()) {
        const engine::SceneNode* node = screen->interactionButton.Get();
        const engine::Button* button = node ? node->Object().GetComponent<engine::Button>() : nullptr;
        const engine::RectNode* rect = node ? node->Object().GetComponent<engine::RectNode>() : nullptr;
        if (!button || !rect || !button->IsInteractable()) continue;
        if (lastScreen_ != screen) {
            lastScreen_ = screen;
            endScreenWait_ = 0;
        }
        // Returning true while waiting holds back the start control and the strategies: counts 1
        // to 89 idle, the 90th taps.
        if (++endScreenWait_ < kEndScreenSettleFrames) return true;
        const engine::Vec2 at = rect->ScreenRect().Center();
        Tap(world, at.x, at.y);
        // A screen that stays up is pressed again after another full wait.
        endScreenWait_ = 0;
        startTapped_ = false;  // the next level starts with its start control again
        return true;
    }
    // No usable button this frame, so the screen is forgotten and its count restarts from zero
    // when it returns.
    lastScreen_ = nullptr;
    return false;
}

void Bot::Think(engine::World& world, double realTime) {
    if (FinishTap(world)) return;
    if (pressEndScreenButton && TapEndScreenButton(world)) return;
    if (TapStartControl(world)) return;
    for (const auto& strategy : strategies_) {
        if (!strategy->Applies(world)) continue;
        active_ = strategy->Name();
        strategy->Think(world, realTime);
        return;
    }
}

}  // namespace Vellicor::bot
