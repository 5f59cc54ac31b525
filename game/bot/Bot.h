#pragma once
// A player that is not a person: it reads the scene to choose what to do and acts only through
// the pointer, as a finger would (engine::Input's PressPointer / MovePointer / ReleasePointer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace Vellicor::bot {

struct BotOptions {
    double tapInterval = 0.08;  // seconds between taps in the runner's finish; large = too slow
    std::uint32_t seed = 1;
};

// One strategy per level kind. Each frame, before World::Step, the bot asks each strategy
// whether it applies to the placed level and lets the first that does act.
class Strategy {
  public:
    virtual ~Strategy() = default;
    virtual const char* Name() const = 0;
    virtual bool Applies(engine::World& world) = 0;
    // Acts only through world.GetInput().PressPointer / MovePointer / ReleasePointer, as a finger.
    virtual void Think(engine::World& world, double realTime) = 0;
};

std::unique_ptr<Strategy> MakeShooterStrategy(const BotOptions&);  // game/bot/ShooterBot.cpp
std::unique_ptr<Strategy> MakeRunnerStrategy(const BotOptions&);   // game/bot/RunnerBot.cpp

// Dispatches to the strategy of the placed level. Before that it taps the start control once,
// and, when asked, the end screen's button (for runs over several levels).
class Bot {
  public:
    explicit Bot(BotOptions options = {});
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // Once a frame, before World::Step.
    void Think(engine::World& world, double realTime);

    bool pressEndScreenButton = false;
    // The strategy that acted last; empty before any did.
    const std::string& ActiveStrategy() const { return active_; }

  private:
    bool TapStartControl(engine::World& world);
    bool TapEndScreenButton(engine::World& world);
    void Tap(engine::World& world, float x, float y);
    bool FinishTap(engine::World& world);

    BotOptions options_;
    std::vector<std::unique_ptr<Strategy>> strategies_;
    std::string active_;
    bool startTapped_ = false;
    bool tapping_ = false;  // pressed for a tap, released next frame
    int endScreenWait_ = 0;
    int sceneFrames_ = 0;
    const void* lastScreen_ = nullptr;
};

}  // namespace Vellicor::bot
