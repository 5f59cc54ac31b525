#include "app/Run.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Window.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/physics/Physics.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Analytics.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/economy/CurrencyFormat.h"
#include "game/economy/CurrencyManager.h"

namespace app {

namespace {

// How a run ended, read from the analytics events the game sends.
struct Outcome {
    std::optional<int> levelIndex;
    const char* ending = nullptr;  // "completed" or "failed"
    // The level's coins as its end screen counts them (earned times the multiplier), and the
    // wallet; absent without a wallet.
    std::optional<int64_t> earned;
    std::optional<int64_t> wallet;
};

int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

Outcome ReadOutcome() {
    Outcome o;
    // The ending of the level started last: a run through reloads plays several.
    for (const auto& e : engine::Analytics::Events()) {
        if (e.name == engine::Analytics::kLevelStarted) {
            if (e.value) o.levelIndex = *e.value;
            o.ending = nullptr;
        }
        if (!o.ending && e.name == engine::Analytics::kLevelCompleted) o.ending = "completed";
        if (!o.ending && e.name == engine::Analytics::kLevelFailed) o.ending = "failed";
    }
    if (Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get()) {
        // A level placed by a reload after an ending has not ended, started or not.
        if (!gm->levelEnded) o.ending = nullptr;
        // The level runs from the moment it is placed, whether or not its start control was used.
        // Once it ended, the win screen's button has already moved the index on to the next one.
        if ((gm->levelManager || gm->LevelPlaced()) && !(o.ending && o.levelIndex))
            o.levelIndex = gm->getLevelIndex();
        if (const Vellicor::CurrencyManager* wallet = gm->coinManager.Get()) {
            o.earned = SaturatingMul(wallet->currencyEarnedThisLevel, wallet->multiplier);
            o.wallet = wallet->currencyOwned;
        }
    }
    return o;
}

// One line a script can read: "outcome: level 3 completed; earned 120; wallet 450; ran 38.20 s".
std::string OutcomeLine(const Outcome& o, double seconds, int scene, const std::string& sceneName) {
    char ran[64];
    std::snprintf(ran, sizeof ran, "ran %.2f s", seconds);
    // Built by appending: g++ 12 misreports chains of + on strings here.
    std::string line = "outcome: ";
    if (!o.ending && !o.levelIndex) {
        line.append(ran).append(" of scene ").append(std::to_string(scene));
        line.append(" (").append(sceneName).append(")\n");
        return line;
    }
    line.append("level");
    if (o.levelIndex) line.append(" ").append(std::to_string(*o.levelIndex + 1));
    line.append(o.ending ? " " : " still playing");
    if (o.ending) line.append(o.ending);
    if (o.earned) line.append("; earned ").append(std::to_string(*o.earned));
    if (o.wallet) line.append("; wallet ").append(std::to_string(*o.wallet));
    line.append("; ").append(ran).append("\n");
    return line;
}

// Resident memory of this process in bytes, 0 where /proc is not there.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return resident * (page > 0 ? page : 4096);
}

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
    void AfterStep(engine::World& world) {
        // Endings arrive as analytics events; they are counted and dropped so the list stays short.
        const auto& events = engine::Analytics::Events();
        for (const auto& e : events) {
            const bool won = e.name == engine::Analytics::kLevelCompleted;
            if (!won && e.name != engine::Analytics::kLevelFailed) continue;
            won ? ++completed_ : ++failed_;
            won_ = won;
            if (Played() == 1) firstBytes_ = ResidentBytes();
            if (Played() == kMemoryBaselineLevel) baselineBytes_ = ResidentBytes();
        }
        if (!events.empty()) engine::Analytics::Clear();
        Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get();
        if (gm != gm_) {
            gm_ = gm;
            sinceLoad_ = 0;
            pending_ = ended_;
            ended_ = false;
        }
        if (!gm) return;
        const Vellicor::CurrencyManager* wallet = gm->coinManager.Get();
        if (wallet) wallet_ = wallet->currencyOwned;
        if (wallet && gm->levelEnded && !ended_) {
            // What the end screen offers: the win pays it out, a loss keeps only what was collected.
            ended_ = true;
            screenCoins_ = SaturatingMul(wallet->currencyEarnedThisLevel, wallet->multiplier);
            collected_ = wallet->currencyEarnedThisLevel;
        }
        if (++sinceLoad_ == kSettleFrames) Check(world, *gm);
    }

    // Every level played has been followed by a reload that was checked.
    bool Settled() const { return Done() && !ended_ && !pending_ && sinceLoad_ >= kSettleFrames; }

    void Finish() {
        if (ended_ || pending_) {
            // The run stopped before the last level's coins were paid and checked.
            if (wallet_) earned_ = SaturatingAdd(earned_, *wallet_ - startWallet_);
            Fail("the run ended before the reload after level " + std::to_string(Played()) +
                 " could be checked");
        }
        endBytes_ = ResidentBytes();
        const double mb = 1.0 / (1 << 20);
        std::fprintf(stderr, "vellicor: resident memory %.1f MB after level 1, ", firstBytes_ * mb);
        if (baselineBytes_ > 0)
            std::fprintf(stderr, "%.1f MB after level %d, ", baselineBytes_ * mb, kMemoryBaselineLevel);
        std::fprintf(stderr, "%.1f MB after level %d\n", endBytes_ * mb, Played());
        if (baselineBytes_ > 0 && endBytes_ - baselineBytes_ > kMemoryGrowthLimit)
            Fail("resident memory grew by " + std::to_string((endBytes_ - baselineBytes_) >> 10) +
                 " KB after level " + std::to_string(kMemoryBaselineLevel) + " (at most " +
                 std::to_string(kMemoryGrowthLimit >> 10) + " KB allowed)");
    }

    std::string Line(double seconds) const {
        char ran[64];
        std::snprintf(ran, sizeof ran, "ran %.2f s", seconds);
        std::string line = "outcome: ";
        line.append(std::to_string(Played())).append(Played() == 1 ? " level played, " : " levels played, ");
        line.append(std::to_string(completed_)).append(" completed, ");
        line.append(std::to_string(failed_)).append(" failed");
        line.append("; earned ").append(std::to_string(earned_));
        if (wallet_) line.append("; wallet ").append(std::to_string(*wallet_));
        line.append("; ").append(ran).append("\n");
        return line;
    }

  private:
    struct Counts {
        size_t objects, tweens, routines, bodies;
        bool operator==(const Counts&) const = default;
    };

    static int64_t SaturatingAdd(int64_t a, int64_t b) {
        int64_t sum;
        if (!__builtin_add_overflow(a, b, &sum)) return sum;
        return b < 0 ? INT64_MIN : INT64_MAX;
    }

    static std::string Describe(const Counts& c) {
        return std::to_string(c.objects) + " objects, " + std::to_string(c.tweens) + " tweens, " +
               std::to_string(c.routines) + " routines, " + std::to_string(c.bodies) + " bodies";
    }

    // The root objects whose number changed, to tell where the difference lives.
    static std::string RootsDiffer(const std::map<std::string, int>& before,
                                   const std::map<std::string, int>& now) {
        std::string out;
        int shown = 0;
        auto note = [&](const std::string& name, int a, int b) {
            if (a == b || ++shown > 5) return;
            out.append(out.empty() ? " (roots: " : ", ").append(engine::Log::Printable(name, 60));
            out.append(" ").append(std::to_string(a)).append(" -> ").append(std::to_string(b));
        };
        for (const auto& [name, n] : now) {
            const auto it = before.find(name);
            note(name, it == before.end() ? 0 : it->second, n);
        }
        for (const auto& [name, n] : before)
            if (!now.count(name)) note(name, n, 0);
        return out.empty() ? out : out + ")";
    }

    void Fail(const std::string& what) {
        std::fprintf(stderr, "vellicor: error: %s\n", what.c_str());
        broken_ = true;
    }

    void Check(engine::World& world, const Vellicor::GameManager& gm) {
        const std::string where = "after load " + std::to_string(++loads_) + " (level " +
                                  std::to_string(gm.getLevelIndex() + 1) + ", file Level_" +
                                  std::to_string(gm.PlacedLevelNumber()) + ")";
        const Counts now{
            world.ObjectCount(), static_cast<size_t>(engine::TweenManager::Of(world).ActiveCount()),
            world.RoutineCount(), static_cast<size_t>(world.System<engine::PhysicsWorld>().BodyCount())};
        // Each file is held to its first load, the program's cold start included. The first
        // level's tutorial shows at level index 0 only (its hand runs a routine of its own), so
        // a file played there is held to its own first load at index 0.
        {
            std::map<std::string, int> roots;
            for (const engine::SceneObject* root : world.Roots())
                ++roots[root->Name()];
            const std::pair<int, bool> key{gm.PlacedLevelNumber(), gm.getLevelIndex() == 0};
            const auto [first, fresh] = firstCounts_.try_emplace(key, now);
            const auto [firstRoots, freshRoots] = firstRoots_.try_emplace(key, roots);
            if (!fresh && !(first->second == now))
                Fail(where + ": " + Describe(now) + ", but the first load of that file" +
                     (key.second ? " at level index 0" : "") + " had " + Describe(first->second) +
                     RootsDiffer(firstRoots->second, roots));
        }
        const Vellicor::CurrencyManager* wallet = gm.coinManager.Get();
        if (!wallet) return;
        if (pending_) {
            // The coins credited over the level before this reload.
            const int64_t credited = wallet->currencyOwned - startWallet_;
            const int64_t expected = won_ ? screenCoins_ : collected_;
            if (credited != expected)
                Fail(where + ": " + std::to_string(credited) +
                     " coins were credited for the level before, but " +
                     (won_ ? "its win screen offered " : "its loss kept ") + std::to_string(expected));
            earned_ = SaturatingAdd(earned_, credited);
            pending_ = false;
        }
        startWallet_ = wallet->currencyOwned;
        const std::string owned = std::to_string(wallet->currencyOwned);
        const std::string stored = engine::KeyValueStore::Current().GetString("CoinsOwned");
        if (stored != owned)
            Fail(where + ": the wallet holds " + owned + " coins but \"CoinsOwned\" stores \"" + stored +
                 "\"");
        const engine::SceneObject* counter = world.FindByName("CoinCount", true);
        const engine::TextLabel* label = counter ? counter->GetComponent<engine::TextLabel>() : nullptr;
        if (!label)
            Fail(where + ": there is no coin counter (CoinCount) to compare with the wallet");
        else if (const std::string shown =
                     Vellicor::CurrencyFormat::FormatNumber(static_cast<double>(wallet->currencyOwned));
                 label->Text() != shown)
            Fail(where + ": the wallet holds " + owned + " coins, to be shown as \"" + shown +
                 "\", but the counter shows \"" + label->Text() + "\"");
    }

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
    std::optional<int64_t> wallet_;
    const Vellicor::GameManager* gm_ = nullptr;
    // By level file, and whether it was played at level index 0.
    std::map<std::pair<int, bool>, Counts> firstCounts_;
    std::map<std::pair<int, bool>, std::map<std::string, int>> firstRoots_;  // root objects by name
    long long firstBytes_ = 0;
    long long baselineBytes_ = 0;
    long long endBytes_ = 0;
};

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

}  // namespace

int Run(const Options& options) {
    // Quiet hides the debug log, never an error.
    engine::Log::SetEchoLevel(options.quiet ? engine::LogLevel::Error : engine::LogLevel::Info);

    if (!options.contentDir.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.contentDir, ec)) {
            std::fprintf(stderr, "vellicor: content folder %s does not exist\n", options.contentDir.c_str());
            return kExitUsage;
        }
        engine::Resources::SetRoot(options.contentDir);
    }

    engine::InputScript script;
    if (!options.inputFile.empty()) {
        std::string error;
        if (!script.LoadFile(options.inputFile, error)) {
            std::fprintf(stderr, "vellicor: input timeline %s\n", error.c_str());
            return kExitUsage;
        }
    }

    if (options.memoryStore) {
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    } else {
        const std::filesystem::path path = options.storeFile.empty()
                                               ? engine::KeyValueStore::DefaultPath()
                                               : std::filesystem::path(options.storeFile);
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenFile(path));
    }

    engine::Screen::SetSize(options.width, options.height);
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();

    Vellicor::GameManager::PlaySessionLevel(options.level);
    engine::World world;
    auto& scenes = engine::Scenes::Of(world);
    if (options.scene >= scenes.SceneCount()) {
        std::fprintf(stderr, "vellicor: there is no scene with build index %d (%d listed in %s)\n",
                     options.scene, scenes.SceneCount(), (engine::Resources::Root() / "scenes.json").c_str());
        return kExitFailure;
    }
    if (!scenes.LoadScene(options.scene)) {
        std::fprintf(stderr, "vellicor: scene %d (%s) could not be loaded; see the messages above\n",
                     options.scene, scenes.ScenePath(options.scene).c_str());
        return kExitFailure;
    }
    const Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get();
    if (options.level > 0 && !gm) {
        std::fprintf(stderr, "vellicor: --level: scene %d (%s) has no game manager to play a level\n",
                     options.scene, scenes.ScenePath(options.scene).c_str());
        return kExitFailure;
    }
    if (gm && gm->WantsLevel() && !gm->LevelPlaced()) {
        // Not a game without its level: said on the outcome line and in the exit status.
        const int number = options.level > 0 ? options.level : gm->getLevelIndex() + 1;
        std::fprintf(stderr, "vellicor: level %d could not be placed; see the messages above\n", number);
        std::printf("outcome: level %d could not be placed; ran 0.00 s\n", number);
        return kExitNoLevel;
    }
    world.GetInput().SetScript(std::move(script));
    if (!options.recordFile.empty()) world.GetInput().StartRecording();
    std::unique_ptr<Vellicor::bot::Bot> bot;
    if (options.bot) {
        Vellicor::bot::BotOptions botOptions;
        botOptions.tapInterval = options.botTapInterval;
        bot = std::make_unique<Vellicor::bot::Bot>(botOptions);
        bot->pressEndScreenButton = options.levels > 0;
    }
    std::unique_ptr<Soak> soak;
    if (options.levels > 0) soak = std::make_unique<Soak>(options.levels);

    // --window without a display is refused, never quietly drawn to an invisible surface.
    if (options.window && !HasDisplay() && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "vellicor: --window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 1;
    }
    const bool windowed = options.window || (!options.headless && HasDisplay());
    const bool wantsPictures = !options.screenshot.empty() || !options.screenshotsAt.empty();
    std::unique_ptr<Window> window;
    if (windowed || wantsPictures) {
        // Without a display, screenshots are drawn offscreen at exactly the asked size.
        if (!windowed) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        Window::Settings settings;
        settings.width = options.width;
        settings.height = options.height;
        settings.fitToDesktop = windowed;
        window = Window::Open(settings, error);
        if (!window && (options.window || wantsPictures)) {
            std::fprintf(stderr, "vellicor: %s\n", error.c_str());
            return kExitFailure;
        }
        if (!window) engine::Log::Info("running headless: " + error);
    }
    const bool live = windowed && window;
    // Headless runs keep the virtual clock: scene loads then take fixed frames, so runs repeat.
    world.GetClock().wallClock = live;

    // The game always steps by the same amount, in a window too, so a session recorded there
    // replays headless frame for frame; the window only decides how many steps real time allows.
    const double dt = 1.0 / options.fps;
    // The bot acts as a finger between frames, through the same input as a person.
    auto step = [&] {
        if (bot) bot->Think(world, world.GetClock().realTime);
        world.Step(static_cast<float>(dt));
        if (soak) soak->AfterStep(world);
    };
    // A soak has two minutes of game time a level unless told otherwise.
    const double headlessLimit = soak ? 120.0 * options.levels : 120.0;
    const double limit = options.seconds > 0 ? options.seconds : live ? 1e300 : headlessLimit;
    const auto totalFrames = static_cast<long long>(std::min(limit, 1e12) * options.fps + 0.5);
    // After the level ends, keep running a little so the end screen plays out in the log.
    const long long settleFrames = 3LL * options.fps;
    long long endedAt = -1;
    long long frame = 0;
    std::vector<Options::TimedScreenshot> pending = options.screenshotsAt;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    size_t nextShot = 0;
    auto shoot = [&](const std::string& file) {
        window->Draw(world);
        std::string error;
        if (!window->Screenshot(file, error)) {
            std::fprintf(stderr, "vellicor: %s\n", error.c_str());
            return false;
        }
        return true;
    };
    // Frames whose time has come; a shot at 0 s shows the scene before its first step.
    auto shootDue = [&]() {
        for (; window && nextShot < pending.size() && pending[nextShot].seconds <= frame * dt + 1e-9;
             ++nextShot)
            if (!shoot(pending[nextShot].file)) return false;
        return true;
    };
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto lastShown = started;
    long long caughtUpAt = 0;  // frames already behind real time when it was last reset
    auto realStart = started;
    bool running = true;
    while (running && frame < totalFrames) {
        if (!shootDue()) return kExitFailure;
        if (!live) {
            step();
            ++frame;
        } else {
            if (!window->PumpEvents(world)) break;
            const double real = std::chrono::duration<double>(Clock::now() - realStart).count();
            // At most a few steps per shown frame: a slow machine slows the game, not the steps.
            for (int steps = 0;
                 steps < 4 && (frame - caughtUpAt + 1) * dt <= real + 1e-9 && frame < totalFrames; ++steps) {
                step();
                ++frame;
                if (!shootDue()) return kExitFailure;
            }
            if ((frame - caughtUpAt + 1) * dt <=
                std::chrono::duration<double>(Clock::now() - realStart).count() - 0.25) {
                caughtUpAt = frame;
                realStart = Clock::now();
            }
            window->Draw(world);
            window->Present();
            if (!window->SyncsToDisplay()) {
                const int target = engine::Application::TargetFrameRate();
                const double rate = target > 0 ? target : std::max(engine::Screen::RefreshRate(), 30);
                const auto due = lastShown + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(1.0 / rate));
                std::this_thread::sleep_until(due);
            }
            lastShown = Clock::now();
        }
        if (soak && !live && options.untilLevelEnds && soak->Settled()) running = false;
        if (!soak && options.untilLevelEnds && !live && endedAt < 0 && ReadOutcome().ending) endedAt = frame;
        if (endedAt >= 0 && frame - endedAt >= settleFrames && world.GetInput().ScriptFinished())
            running = false;
    }
    if (!shootDue()) return kExitFailure;
    for (; nextShot < pending.size(); ++nextShot)
        engine::Log::Warning("screenshot " + pending[nextShot].file + " at " +
                             std::to_string(pending[nextShot].seconds) +
                             " s was not taken: the run ended first");
    if (window && !options.screenshot.empty() && !shoot(options.screenshot)) return kExitFailure;

    if (!options.recordFile.empty()) {
        std::ofstream out(options.recordFile, std::ios::binary | std::ios::trunc);
        out << world.GetInput().RecordedTimeline();
        if (!out) {
            std::fprintf(stderr, "vellicor: the input timeline could not be written to %s\n",
                         options.recordFile.c_str());
            return 1;
        }
    }

    const double seconds = static_cast<double>(frame) / options.fps;
    if (soak) {
        soak->Finish();
        std::fputs(soak->Line(seconds).c_str(), stdout);
        if (soak->Played() < options.levels)
            std::fprintf(stderr, "vellicor: error: %d of %d levels played before the run ended\n",
                         soak->Played(), options.levels);
        return soak->Broken() || soak->Played() < options.levels ? kExitFailure : kExitOk;
    }
    std::fputs(OutcomeLine(ReadOutcome(), seconds, options.scene, world.ActiveSceneName()).c_str(), stdout);
    return kExitOk;
}

}  // namespace app
