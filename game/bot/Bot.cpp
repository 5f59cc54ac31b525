#include "game/bot/Bot.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/shooter/BezierMover.h"

namespace Vellicor::bot {

namespace {
// The end screen animates in; its button is pressed once it has been up this many frames.
constexpr int kEndScreenSettleFrames = 90;
constexpr int kStartWaitFrames = 40;
}  // namespace

const char* SkillName(Skill skill) {
    switch (skill) {
        case Skill::Expert:
            return "expert";
        case Skill::Casual:
            return "casual";
        case Skill::Passive:
            return "passive";
    }
    return "expert";
}

bool ParseSkill(std::string_view name, Skill& out) {
    for (Skill s : {Skill::Expert, Skill::Casual, Skill::Passive})
        if (name == SkillName(s)) {
            out = s;
            return true;
        }
    return false;
}

std::uint64_t Dice::Next() {
    // splitmix64: small, fast and the same everywhere.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Dice::Uniform(double lo, double hi) {
    const double unit = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * unit;
}

double Dice::Gaussian() {
    // Box-Muller; 1 - u keeps the logarithm's argument above 0.
    const double u = 1.0 - Uniform(0, 1);
    const double v = Uniform(0, 1);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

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

// In the rail shooter lifting the finger fires, so a passive player keeps its starting press.
bool Bot::HoldsStart(engine::World& world) const {
    return options_.skill == Skill::Passive && world.FindComponent<BezierMover>() != nullptr;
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
    startTapped_ = true;
    sceneFrames_ = 0;
    const engine::SceneObject* start = world.FindByName("StartButton");
    const engine::RectNode* rect = start ? start->GetComponent<engine::RectNode>() : nullptr;
    const engine::Button* button = start ? start->GetComponent<engine::Button>() : nullptr;
    if (!rect || !button || !button->IsInteractable()) return false;
    const engine::Vec2 at = rect->ScreenRect().Center();
    Tap(world, at.x, at.y);
    if (HoldsStart(world)) {
        tapping_ = false;
        holding_ = true;
    }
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
        if (++endScreenWait_ < kEndScreenSettleFrames) return true;
        if (holding_) {
            // Up for a frame first, so the button sees a press of its own.
            world.GetInput().ReleasePointer();
            holding_ = false;
            --endScreenWait_;
            return true;
        }
        const engine::Vec2 at = rect->ScreenRect().Center();
        Tap(world, at.x, at.y);
        endScreenWait_ = 0;
        startTapped_ = false;  // the next level starts with its start control again
        return true;
    }
    lastScreen_ = nullptr;
    return false;
}

void Bot::Think(engine::World& world, double realTime) {
    if (FinishTap(world)) return;
    if (pressEndScreenButton && TapEndScreenButton(world)) return;
    if (TapStartControl(world)) return;
    if (options_.skill == Skill::Passive) return;
    for (const auto& strategy : strategies_) {
        if (!strategy->Applies(world)) continue;
        active_ = strategy->Name();
        strategy->Think(world, realTime);
        return;
    }
}

}  // namespace Vellicor::bot
