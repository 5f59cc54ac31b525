#pragma once
// A player that is not a person: it reads the scene to choose what to do and acts only through
// the pointer, as a finger would (engine::Input's PressPointer / MovePointer / ReleasePointer).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace Vellicor::bot {

// How well the bot plays. Expert sees everything at once and acts at once. Casual plays as a
// person does: it reacts late, aims and steers off by a little, moves and taps at a finger's
// pace, and so misses now and then. Passive presses to start, then never fires or steers.
enum class Skill { Expert, Casual, Passive };

const char* SkillName(Skill skill);
bool ParseSkill(std::string_view name, Skill& out);

struct BotOptions {
    double tapInterval = 0.08;  // seconds between taps in the runner's finish; large = too slow
    std::uint32_t seed = 1;     // casual's draws; the same seed plays the same run
    Skill skill = Skill::Expert;
};

// The bot's own draws, apart from the game's random generator so playing does not move the
// game's sequence. The same seed gives the same numbers on every machine.
class Dice {
  public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    double Uniform(double lo, double hi);  // [lo, hi)
    double Gaussian();                     // mean 0, deviation 1
    bool Chance(double p) { return Uniform(0, 1) < p; }

  private:
    std::uint64_t Next();
    std::uint64_t state_;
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
    bool HoldsStart(engine::World& world) const;

    BotOptions options_;
    std::vector<std::unique_ptr<Strategy>> strategies_;
    std::string active_;
    bool startTapped_ = false;
    bool tapping_ = false;  // pressed for a tap, released next frame
    bool holding_ = false;  // passive in the rail shooter: the start press is never lifted
    int endScreenWait_ = 0;
    int sceneFrames_ = 0;
    const void* lastScreen_ = nullptr;
};

}  // namespace Vellicor::bot
