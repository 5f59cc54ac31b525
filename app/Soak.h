#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace engine {
class World;
}
namespace Vellicor {
class GameManager;
}

namespace app {

// --levels: the bot plays level after level through real scene reloads. After each load has
// settled, the scene must hold what the first load of the same level file held, and the wallet's
// coins must be those on the counter and in the store.
class Soak {
  public:
    // Frames after a new game manager appears before the scene is counted: its objects have
    // started, and the bot has not yet touched the start control.
    static constexpr int kSettleFrames = 5;
    // Resident growth allowed after the first levels (caches and allocator pools fill early).
    static constexpr int kMemoryBaselineLevel = 10;
    static constexpr long long kMemoryGrowthLimit = 8LL << 20;

    explicit Soak(int levels) : levels_(levels) {}

    bool Done() const { return completed_ + failed_ >= levels_; }
    int Played() const { return completed_ + failed_; }
    bool Broken() const { return broken_; }

    // Once a frame, after World::Step.
    void AfterStep(engine::World& world);

    // Every level played has been followed by a reload that was checked.
    bool Settled() const { return Done() && !ended_ && !pending_ && sinceLoad_ >= kSettleFrames; }

    void Finish();

    std::string Line(double seconds) const;

  private:
    struct Counts {
        size_t objects, tweens, routines, bodies;
        bool operator==(const Counts&) const = default;
    };

    static int64_t SaturatingAdd(int64_t a, int64_t b);

    static std::string Describe(const Counts& c);

    // The root objects whose number changed, to tell where the difference lives.
    static std::string RootsDiffer(const std::map<std::string, int>& before,
                                   const std::map<std::string, int>& now);

    void Fail(const std::string& what);

    void Check(engine::World& world, const Vellicor::GameManager& gm);

    int levels_;
    int completed_ = 0;
    int failed_ = 0;
    int loads_ = 0;
    int sinceLoad_ = 0;
    bool broken_ = false;
    int64_t earned_ = 0;       // coins credited over the levels checked
    int64_t startWallet_ = 0;  // the wallet when the current level was checked after its load
    int64_t screenCoins_ = 0;  // the current level's end screen figure
    int64_t collected_ = 0;    // the coins collected in the current level
    bool ended_ = false;       // the current level's end screen is up
    bool pending_ = false;     // a level ended and the reload after it is not checked yet
    bool won_ = false;         // the last ending was a win
    bool counted_ = false;     // this load's ending is counted (a destroyed tank hit again reports again)
    std::optional<int64_t> wallet_;
    const Vellicor::GameManager* gm_ = nullptr;
    // By level file, and whether it was played at level index 0.
    std::map<std::pair<int, int>, Counts> firstCounts_;  // by file and teaching index (-1: none)
    std::map<std::pair<int, int>, std::map<std::string, int>> firstRoots_;  // root objects by name
    long long firstBytes_ = 0;
    long long baselineBytes_ = 0;
    long long endBytes_ = 0;
};

}  // namespace app
