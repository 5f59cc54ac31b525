#include "app/Run.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Window.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Analytics.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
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
    for (const auto& e : engine::Analytics::Events()) {
        if (e.name == engine::Analytics::kLevelStarted && e.value) o.levelIndex = *e.value;
        if (!o.ending && e.name == engine::Analytics::kLevelCompleted) o.ending = "completed";
        if (!o.ending && e.name == engine::Analytics::kLevelFailed) o.ending = "failed";
    }
    // The level runs from the moment it is placed, whether or not its start control was used.
    if (Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get()) {
        if (gm->levelManager || gm->LevelPlaced()) o.levelIndex = gm->getLevelIndex();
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
    }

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
    };
    const double limit = options.seconds > 0 ? options.seconds : live ? 1e300 : 120.0;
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
        if (options.untilLevelEnds && !live && endedAt < 0 && ReadOutcome().ending) endedAt = frame;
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
    std::fputs(OutcomeLine(ReadOutcome(), seconds, options.scene, world.ActiveSceneName()).c_str(), stdout);
    return kExitOk;
}

}  // namespace app
