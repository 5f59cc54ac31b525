#pragma once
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
}  // namespace Vellicor::bot
