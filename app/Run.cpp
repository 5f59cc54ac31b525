#include "app/Run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/AudioDevice.h"
#include "app/Inspector.h"
#include "app/MainLoop.h"
#include "app/Outcome.h"
#include "app/Soak.h"
#include "app/Window.h"
#include "engine/audio/Audio.h"
#include "engine/core/FileWrite.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/ContentSources.h"
#include "engine/data/Data.h"
#include "engine/data/LiveContent.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"

namespace app {

namespace {

// The store's last chance to save what the session could not; false (said) when progress is lost.
bool ProgressSaved() {
    engine::KeyValueStore& store = engine::KeyValueStore::Current();
    if (store.SaveUnsaved()) return true;
    const std::vector<std::string> keys = store.UnsavedKeys();
    std::string names;
    for (size_t i = 0; i < keys.size() && i < 5; ++i)
        names.append(i ? ", " : "").append(engine::Log::Printable(keys[i], 60));
    if (keys.size() > 5) names.append(", ...");
    std::fprintf(stderr,
                 "vellicor: error: progress not saved: the store %s could not be written, so %zu %s of this "
                 "session (%s) %s lost\n",
                 store.Source().c_str(), keys.size(), keys.size() == 1 ? "value" : "values", names.c_str(),
                 keys.size() == 1 ? "is" : "are");
    return false;
}

std::string NobodyPlayedNote(double seconds) {
    char ran[32];
    std::snprintf(ran, sizeof ran, "%.0f", seconds);
    std::string note =
        "vellicor: nobody played: there is no display, and no --input timeline or --bot, so the "
        "level stood at its start screen for ";
    note.append(ran).append(" s.\n");
    note.append(
        "  to watch the built-in player: scripts/play --bot --screenshot-at 15 bot.png"
        " (then open bot.png; repeat --screenshot-at for more frames)\n");
    note.append("  on a machine with a display, scripts/play --bot plays it in a window\n");
    return note;
}

// Content folder, input timeline, store, screen and registered types: all a run needs before
// its scene. kExitOk, or the status to exit with.
int Prepare(const Options& options, engine::InputScript& script) {
    if (!UseContentFolder(options.contentDir)) return kExitUsage;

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
    Vellicor::GameSounds::ForceMute(options.mute);
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    return kExitOk;
}

// A timeline replays to the same frames only on the screen it was recorded on: headless, a
// different --size is refused and the recorded resizes are applied as they come; a window has
// the size the desktop gives it, so there the difference is only said.
int MatchTimelineScreen(const Options& options, bool live, int width, int height, engine::Input& input) {
    if (width == 0) return kExitOk;
    const std::string recorded = std::to_string(width) + "x" + std::to_string(height);
    const int runWidth = live ? engine::Screen::Width() : options.width;
    const int runHeight = live ? engine::Screen::Height() : options.height;
    if (width != runWidth || height != runHeight) {
        const std::string message = "input timeline " + options.inputFile + " was recorded on a " + recorded +
                                    " screen, this run's is " + std::to_string(runWidth) + "x" +
                                    std::to_string(runHeight);
        if (!live) {
            std::fprintf(stderr, "vellicor: %s: replay it with --size %s\n", message.c_str(),
                         recorded.c_str());
            return kExitUsage;
        }
        engine::Log::Warning(message + "; the replay may go another way");
    }
    if (!live) input.onScreen = [](int w, int h) { engine::Screen::SetSize(w, h); };
    return kExitOk;
}

// Loads the scene asked for and checks it can play what was asked.
int LoadScene(const Options& options, engine::World& world) {
    Vellicor::GameManager::PlaySessionLevel(options.level);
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
    return kExitOk;
}

// A window when there is a display (or one is asked for), an offscreen one for screenshots.
// `live` tells whether the run is played in a real window on real time.
int OpenWindow(const Options& options, std::unique_ptr<Window>& window, bool& live) {
    // --window without a display is refused, never quietly drawn to an invisible surface.
    if (options.window && !Window::HasDisplay() && !std::getenv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr,
                     "vellicor: --window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return kExitFailure;
    }
    const bool windowed = options.window || (!options.headless && Window::HasDisplay());
    const bool wantsPictures = !options.screenshot.empty() || !options.screenshotsAt.empty();
    if (windowed || wantsPictures) {
        // Without a display, screenshots are drawn offscreen at exactly the asked size.
        if (!windowed) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        Window::Settings settings;
        settings.width = options.width;
        settings.height = options.height;
        settings.fitToDesktop = windowed;
        settings.inspector = options.inspector;
        settings.inspect = options.inspect;
        window = Window::Open(settings, error);
        if (!window && (options.window || wantsPictures)) {
            std::fprintf(stderr, "vellicor: %s\n", error.c_str());
            return kExitFailure;
        }
        if (!window) engine::Log::Info("running headless: " + error);
    }
    live = windowed && window;
    return kExitOk;
}

// The frames of one run: the bot's moves, the steps, pacing to real time in a window, the
// screenshots on the way, and when to stop.
class Session {
  public:
    enum class Next { Continue, Stop, Fail };

    Session(const Options& options, engine::World& world, Window* window, bool live, AudioDevice* audio)
        : options_(options),
          world_(world),
          window_(window),
          live_(live),
          audio_(audio),
          dt_(1.0 / options.fps) {
        if (options.bot) {
            Vellicor::bot::BotOptions botOptions;
            botOptions.tapInterval = options.botTapInterval;
            botOptions.seed = options.botSeed;
            botOptions.skill = options.botSkill;
            bot_ = std::make_unique<Vellicor::bot::Bot>(botOptions);
            bot_->pressEndScreenButton = options.levels > 0;
        }
        if (options.levels > 0) soak_ = std::make_unique<Soak>(options.levels);
            // In a window, saved content files show at once; headless runs read each file once.
#ifndef __EMSCRIPTEN__
        if (live) liveContent_ = std::make_unique<engine::LiveContent>(world);
#endif
        // A soak has two minutes of game time a level unless told otherwise.
        const double headlessLimit = soak_ ? 120.0 * options.levels : 120.0;
        const double limit = options.seconds > 0 ? options.seconds : live ? 1e300 : headlessLimit;
        totalFrames_ = static_cast<long long>(std::min(limit, 1e12) * options.fps + 0.5);
        settleFrames_ = 3LL * options.fps;
        shots_ = options.screenshotsAt;
        std::stable_sort(shots_.begin(), shots_.end(),
                         [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
        realStart_ = lastShown_ = Clock::now();
    }

    // One step headless, one shown frame in a window.
    Next Frame() {
        if (frame_ >= totalFrames_) return Next::Stop;
        if (!ShootDue()) return Next::Fail;
        if (!live_) {
            Step();
        } else {
            if (!window_->PumpEvents(world_)) return Next::Stop;
            if (audio_ && world_.GetInput().PointerHeld()) audio_->OnUserGesture();
            if (!LiveFrame()) return Next::Fail;
        }
        if (soak_ && !live_ && options_.untilLevelEnds && soak_->Settled()) return Next::Stop;
        if (!soak_ && options_.untilLevelEnds && !live_ && endedAt_ < 0 && ReadOutcome().ending)
            endedAt_ = frame_;
        if (endedAt_ >= 0 && frame_ - endedAt_ >= settleFrames_ && world_.GetInput().ScriptFinished())
            return Next::Stop;
        return Next::Continue;
    }

    // The last pictures, the recorded timeline and the outcome line; the exit status.
    int Finish() {
        if (!ShootDue()) return kExitFailure;
        // A picture asked for and not taken is a failure like one that could not be written.
        bool missed = false;
        for (; nextShot_ < shots_.size(); ++nextShot_) {
            char at[32];
            std::snprintf(at, sizeof at, "%g", shots_[nextShot_].seconds);
            std::fprintf(stderr,
                         "vellicor: error: screenshot %s at %s s was not taken: the run ended at %.2f s\n",
                         shots_[nextShot_].file.c_str(), at, static_cast<double>(frame_) / options_.fps);
            missed = true;
        }
        if (window_ && !options_.screenshot.empty() && !Shoot(options_.screenshot)) return kExitFailure;

        if (!options_.recordFile.empty()) {
            std::string error;
            if (!engine::WriteFileWhole(options_.recordFile, world_.GetInput().RecordedTimeline(), error)) {
                std::fprintf(stderr, "vellicor: the input timeline was not recorded: %s\n", error.c_str());
                return kExitFailure;
            }
        }
        if (missed) return kExitFailure;

        if (!options_.audioOut.empty()) {
            engine::WavData wav;
            wav.samples = engine::Audio::Of(world_).Captured();
            std::string error;
            if (!engine::WriteWav(options_.audioOut, wav, error)) {
                std::fprintf(stderr, "vellicor: %s\n", error.c_str());
                return kExitFailure;
            }
        }

        const double seconds = static_cast<double>(frame_) / options_.fps;
        const bool saved = ProgressSaved();
        if (soak_) {
            soak_->Finish();
            std::fputs(soak_->Line(seconds).c_str(), stdout);
            if (soak_->Played() < options_.levels)
                std::fprintf(stderr, "vellicor: error: %d of %d levels played before the run ended\n",
                             soak_->Played(), options_.levels);
            return soak_->Broken() || soak_->Played() < options_.levels || !saved ? kExitFailure : kExitOk;
        }
        const Outcome outcome = ReadOutcome();
        std::fputs(OutcomeLine(outcome, seconds, options_.scene, world_.ActiveSceneName()).c_str(), stdout);
        // Headless with neither a timeline nor the bot, nothing touched the screen: "still playing"
        // alone reads as if the game had hung. Say so, and how to see it played.
        if (!options_.quiet && !live_ && !bot_ && options_.inputFile.empty() && outcome.levelIndex &&
            !outcome.ending) {
            std::fflush(stdout);  // the note follows the outcome line on a shared terminal
            std::fputs(NobodyPlayedNote(seconds).c_str(), stderr);
        }
        return saved ? kExitOk : kExitFailure;
    }

    // The outcome line as it stands.
    std::string Status() const {
        return OutcomeLine(ReadOutcome(), static_cast<double>(frame_) / options_.fps, options_.scene,
                           world_.ActiveSceneName());
    }

  private:
    using Clock = std::chrono::steady_clock;

    // The bot acts as a finger between frames, through the same input as a person.
    void Step() {
        world_.GetInput().RecordScreen(engine::Screen::Width(), engine::Screen::Height());
        if (bot_) bot_->Think(world_, world_.GetClock().realTime);
        world_.Step(static_cast<float>(dt_));
        if (soak_) soak_->AfterStep(world_);
        ++frame_;
    }

    // The game always steps by the same amount, in a window too, so a session recorded there
    // replays headless frame for frame; the window only decides how many steps real time allows.
    bool LiveFrame() {
        if (liveContent_)
            liveContent_->Update(std::chrono::duration<double>(Clock::now().time_since_epoch()).count());
        // The inspector may hold the game, step it one frame at a time or run it slower or
        // faster; a step is always one fixed step, so what it shows replays headless.
        Inspector* inspector = window_->GetInspector();
        const bool shown = inspector && inspector->Shown();
        const double scale = shown ? inspector->TimeScale() : 1.0;
        if (scale != scale_ || (shown && inspector->Paused())) {
            scale_ = scale;
            caughtUpAt_ = frame_;
            realStart_ = Clock::now();
        }
        const auto stepStart = Clock::now();
        int stepped = 0;
        if (shown && inspector->Paused()) {
            if (inspector->TakeStep() && frame_ < totalFrames_) {
                Step();
                ++stepped;
                if (!ShootDue()) return false;
            }
        } else {
            const double real = std::chrono::duration<double>(Clock::now() - realStart_).count() * scale;
            // At most a few steps per shown frame: a slow machine slows the game, not the steps.
            for (int steps = 0;
                 steps < 4 && (frame_ - caughtUpAt_ + 1) * dt_ <= real + 1e-9 && frame_ < totalFrames_;
                 ++steps) {
                Step();
                ++stepped;
                if (!ShootDue()) return false;
            }
            if ((frame_ - caughtUpAt_ + 1) * dt_ <=
                std::chrono::duration<double>(Clock::now() - realStart_).count() * scale - 0.25) {
                caughtUpAt_ = frame_;
                realStart_ = Clock::now();
            }
        }
        const auto drawStart = Clock::now();
        window_->Draw(world_);
        if (inspector) {
            const auto drawEnd = Clock::now();
            const double stepMs = std::chrono::duration<double, std::milli>(drawStart - stepStart).count();
            inspector->SetFrameTimes(stepped > 0 ? stepMs / stepped : 0,
                                     std::chrono::duration<double, std::milli>(drawEnd - drawStart).count());
        }
        window_->Present();
        if (!window_->SyncsToDisplay()) {
            const int target = engine::Application::TargetFrameRate();
            const double rate = target > 0 ? target : std::max(engine::Screen::RefreshRate(), 30);
            const auto due = lastShown_ + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(1.0 / rate));
            std::this_thread::sleep_until(due);
        }
        lastShown_ = Clock::now();
        return true;
    }

    bool Shoot(const std::string& file) {
        window_->Draw(world_);
        std::string error;
        if (!window_->Screenshot(file, error)) {
            std::fprintf(stderr, "vellicor: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    // Frames whose time has come; a shot at 0 s shows the scene before its first step.
    bool ShootDue() {
        for (; window_ && nextShot_ < shots_.size() && shots_[nextShot_].seconds <= frame_ * dt_ + 1e-9;
             ++nextShot_)
            if (!Shoot(shots_[nextShot_].file)) return false;
        return true;
    }

    const Options& options_;
    engine::World& world_;
    Window* window_;
    bool live_;
    AudioDevice* audio_;
    double dt_;
    std::unique_ptr<Vellicor::bot::Bot> bot_;
    std::unique_ptr<Soak> soak_;
    std::unique_ptr<engine::LiveContent> liveContent_;
    double scale_ = 1;
    long long totalFrames_ = 0;
    // After the level ends, keep running a little so the end screen plays out in the log.
    long long settleFrames_ = 0;
    long long endedAt_ = -1;
    long long frame_ = 0;
    std::vector<Options::TimedScreenshot> shots_;
    size_t nextShot_ = 0;
    Clock::time_point realStart_, lastShown_;
    long long caughtUpAt_ = 0;  // frames already behind real time when it was last reset
};

}  // namespace

int Run(const Options& commandLine) {
    // Quiet hides the debug log, never an error.
    engine::Log::SetEchoLevel(commandLine.quiet ? engine::LogLevel::Error : engine::LogLevel::Info);
    engine::InputScript script;
    if (const int status = Prepare(commandLine, script); status != kExitOk) return status;

    // All a run holds, kept apart from this call's frame: in the browser the frames of a live
    // run go on after it (see RunFrames).
    struct Game {
        explicit Game(const Options& o) : options(o) {}
        Options options;
        engine::World world;
        std::unique_ptr<Window> window;
        std::unique_ptr<AudioDevice> audio;
        std::unique_ptr<Session> session;
        Session::Next next = Session::Next::Continue;
    };
    auto game = std::make_shared<Game>(commandLine);
    const Options& options = game->options;
    engine::World& world = game->world;
    // The inspector writes edits back to the files they came from: in a window the loader
    // notes where each component was read from, from the first scene on.
    if (Window::HasInspector() && (options.window || (!options.headless && Window::HasDisplay())))
        engine::ContentSources::SetRecording(true);
    if (const int status = LoadScene(options, world); status != kExitOk) return status;
    int recordedWidth = 0, recordedHeight = 0;
    if (const engine::InputEvent* screen = script.FirstScreen()) {
        recordedWidth = screen->width;
        recordedHeight = screen->height;
    }
    world.GetInput().SetScript(std::move(script));
    if (!options.recordFile.empty()) world.GetInput().StartRecording();

    bool live = false;
    if (const int status = OpenWindow(options, game->window, live); status != kExitOk) return status;
    if (const int status =
            MatchTimelineScreen(options, live, recordedWidth, recordedHeight, world.GetInput());
        status != kExitOk)
        return status;
    // Headless runs keep the virtual clock: scene loads then take fixed frames, so runs repeat.
    world.GetClock().wallClock = live;

    // In a window the sound card pulls the mix on its own thread; headless, --audio-out mixes in
    // the frame on the virtual clock, so the file repeats to the byte.
    std::unique_ptr<AudioDevice>& audio = game->audio;
    if (live) {
        if (!options.audioOut.empty()) {
            std::fprintf(stderr, "vellicor: --audio-out records headless runs only (add --headless)\n");
            return kExitUsage;
        }
        std::string error;
        audio = AudioDevice::Open(engine::Audio::Of(world).GetMixer(), error);
        if (!audio) engine::Log::Warning("playing without sound: " + error);
    } else if (!options.audioOut.empty()) {
        engine::Audio::Of(world).StartCapture();
    }

    game->session = std::make_unique<Session>(options, world, game->window.get(), live, audio.get());
    return RunFrames(
        live, [game] { return (game->next = game->session->Frame()) == Session::Next::Continue; },
        [game] { return game->next == Session::Next::Fail ? kExitFailure : game->session->Finish(); },
        [game] { return game->session->Status(); });
}

bool UseContentFolder(const std::string& folder) {
    if (folder.empty()) return true;
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (!std::filesystem::exists(status)) {
        std::fprintf(stderr, "vellicor: content folder %s does not exist\n", folder.c_str());
        return false;
    }
    if (!std::filesystem::is_directory(status)) {
        std::fprintf(stderr,
                     "vellicor: content folder %s is not a folder (--content names the folder "
                     "holding scenes.json)\n",
                     folder.c_str());
        return false;
    }
    engine::Resources::SetRoot(folder);
    return true;
}

int FinishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    const int why = errno;
    std::fprintf(stderr, "vellicor: error: standard output could not be written%s%s\n", why ? ": " : "",
                 why ? std::strerror(why) : "");
    return status == kExitOk ? kExitFailure : status;
}

}  // namespace app
