// Golden frames: key moments of the game drawn offscreen and compared with PNGs committed next
// to this file. To add a frame, add a line to kFrames. To regenerate after a deliberate change
// of the look, see tests/golden/README.md.

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/data/Template.h"
#include "engine/gfx/Gfx.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/bot/RunnerBot.h"
#include "game/common/CameraExtensions.h"
#include "game/core/GameManager.h"
#include "game/core/SceneLoader.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/Gate.h"
#include "game/runner/GateManager.h"
#include "game/runner/PlayerController.h"
#include "game/runner/PowerText.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/HelicopterMovement.h"

namespace {

namespace fs = std::filesystem;
using engine::World;
using Vellicor::GameManager;

constexpr int kWidth = 270;
constexpr int kHeight = 480;

// What happens before the frame is taken, after the game scene is loaded.
using Script = std::function<void(World&)>;

Script Wait(double seconds) {
    return [seconds](World& world) { world.StepSeconds(seconds); };
}

// Taps the start button like a player, then lets the level play for a while.
Script Play(double seconds) {
    return [seconds](World& world) {
        world.StepSeconds(1.0);
        engine::SceneObject* start = world.FindByName("StartButton");
        ASSERT_TRUE(start && start->GetComponent<engine::RectNode>());
        const engine::Vec2 at = start->GetComponent<engine::RectNode>()->ScreenRect().Center();
        world.GetInput().PressPointer(at);
        world.Step(1.0f / 60.0f);
        world.GetInput().ReleasePointer();
        world.StepSeconds(seconds);
    };
}

void WinScreen(World& world) {
    Play(0.5)(world);
    GameManager* gm = GameManager::Instance.Get();
    ASSERT_TRUE(gm);
    if (Vellicor::CurrencyManager* wallet = gm->coinManager.Get()) wallet->UpdateCurrency(120, true, false);
    gm->LevelComplete();
    world.StepSeconds(2.2);  // banner in, earnings shown, the button grown
}

// The win screen with a finger held on NEXT: the button shows its pressed face.
void WinScreenNextHeld(World& world) {
    WinScreen(world);
    engine::SceneObject* next = world.FindByName("NextButton");
    ASSERT_TRUE(next && next->GetComponent<engine::RectNode>());
    world.GetInput().PressPointer(next->GetComponent<engine::RectNode>()->ScreenRect().Center());
    world.StepSeconds(0.2);
}

void LoaderMidLoad(World& world) {
    world.StepSeconds(1.0);
    Vellicor::SceneLoader* loader = Vellicor::SceneLoader::Instance.Get();
    ASSERT_TRUE(loader);
    loader->LoadScene(0);
    // The loader shows for half a second before it starts reading: a fixed frame.
    world.StepSeconds(0.3);
}

// The runner played by the bot until `until` holds (or a minute has passed), then `after` frames.
void RunnerBotUntil(World& world, const std::function<bool(World&)>& until, int after) {
    Play(0.0)(world);
    auto bot = Vellicor::bot::MakeRunnerStrategy({});
    const auto think = [&] {
        if (bot->Applies(world)) bot->Think(world, world.GetClock().realTime);
        world.Step(1.0f / 60.0f);
    };
    for (int i = 0; i < 60 * 60 && !until(world); ++i)
        think();
    for (int i = 0; i < after; ++i)
        think();
}

bool Tapping(World& world) {
    const auto* runner = world.FindComponent<Vellicor::PlayerController>();
    return runner && runner->IsTappingPhase();
}

// Half a second of real time into the tapping.
void RunnerFinish(World& world) {
    RunnerBotUntil(world, Tapping, 30);
}

// The camera swings out to the finish view while the runner runs past the finish posts: no post
// may sweep through it.
void RunnerFinishCameraMove(World& world) {
    RunnerBotUntil(world, Tapping, 75);
}

// The bot's win, its end screen fully in: the world's labels (the score blocks' "x6") must not
// show through it and cross the earnings line.
void RunnerWinScreen(World& world) {
    RunnerBotUntil(
        world, [](World&) { return GameManager::Instance && GameManager::Instance->levelEnded; },
        60 * 2 + 20);
}

// The first runner level, the runner just started: the swipe hint is up.
void RunnerFirstLevelHint(World& world) {
    Play(1.0)(world);
}

// The runner loses its last power 2 s in: the lose screen dims everything, the runner's power bar
// ("ROOKIE") too.
void RunnerLoseScreen(World& world) {
    Play(2.0)(world);
    auto* runner = world.FindComponent<Vellicor::PlayerController>();
    ASSERT_TRUE(runner);
    runner->UpdatePowerLevel(-1000, 0);
    world.StepSeconds(2.2);
}

// The bot's run on the light track just after a pickup: its floating "+1" must read.
void RunnerPowerText(World& world) {
    RunnerBotUntil(
        world, [](World& w) { return w.FindComponent<Vellicor::PowerText>() != nullptr; }, 10);
}

// The runner steered into the first pair's losing gate: the loss shows where it happens.
void RunnerTakesTheLosingGate(World& world) {
    Play(0.5)(world);
    auto* runner = world.FindComponent<Vellicor::PlayerController>();
    ASSERT_TRUE(runner && runner->SwerveControl() && runner->PlayerModel());
    const Vellicor::Gate* losing = nullptr;
    float nearest = 1e9f;
    for (const auto* pair : world.FindComponents<Vellicor::GateManager>()) {
        const Vellicor::Gate* g = pair->IncorrectGate();
        const float ahead = g ? g->Node().Position().z - runner->Node().Position().z : -1;
        if (g && ahead > 0 && ahead < nearest) {
            losing = g;
            nearest = ahead;
        }
    }
    ASSERT_TRUE(losing);
    const float x = losing->Node().Position().x;
    for (int i = 0; i < 60 * 20 && losing->isActive; ++i) {
        runner->SwerveControl()->SetLocalPosition({x, 0, 0});
        runner->PlayerModel()->SetLocalPosition({x, 0, 0});
        world.Step(1.0f / 60.0f);
    }
    world.StepFrames(8);
}

// A press while the opening transition still fades, the finger kept down to aim: the start
// screen must be gone at once, as after any other start press.
void TapDuringTransitionThenAim(World& world) {
    world.StepSeconds(0.2);
    const engine::Vec2 centre(static_cast<float>(engine::Screen::Width()) / 2,
                              static_cast<float>(engine::Screen::Height()) * 0.4f);
    world.GetInput().PressPointer(centre);
    for (int i = 1; i <= 80; ++i) {
        world.GetInput().MovePointer(centre + engine::Vec2(0, static_cast<float>(i)));
        world.Step(1.0f / 60.0f);
    }
}

// The tank reaches the end gate while a hit still shakes the camera: the parked camera must look
// at its marker, not take the shake's old angles back at the end of the frame.
void GateReachedDuringAShake(World& world) {
    Play(1.0)(world);
    engine::Camera* camera = engine::Camera::Main(world);
    ASSERT_TRUE(camera);
    Vellicor::CameraExtensions::Shake(*camera, engine::Vec3(0, 1, 0), 5);
    world.Step(1.0f / 60.0f);
    auto* mover = world.FindComponent<Vellicor::BezierMover>();
    engine::SceneObject* gate = world.FindWithTag("EndLevel");
    ASSERT_TRUE(mover && gate && gate->GetComponent<engine::Collider>());
    mover->OnTriggerEnter(*gate->GetComponent<engine::Collider>());
    world.StepSeconds(0.4);
}

// The bot plays until a helicopter comes down towards attack height, in the bot's aim: it and
// the crosshair must sit below the labelled bars at the top.
void HelicopterComesDown(World& world) {
    Vellicor::bot::Bot bot;
    bool low = false;
    for (int i = 0; i < 60 * 60 && !low; ++i) {
        bot.Think(world, world.GetClock().realTime);
        world.Step(1.0f / 60.0f);
        for (const auto* heli : world.FindComponents<Vellicor::HelicopterMovement>()) {
            const auto* health = heli->Object().GetComponent<Vellicor::EnemyHealth>();
            if (heli->Node().Position().y <= 21 && !(health && health->isDestroyed)) low = true;
        }
    }
    ASSERT_TRUE(low) << "no helicopter came down in a minute";
    world.StepFrames(4);
}

struct GoldenFrame {
    const char* name;  // tests/golden/<name>.png
    int levelIndex;    // stored level index before the scene loads (0 = Level_1)
    Script script;
};

void PrintTo(const GoldenFrame& f, std::ostream* os) {
    *os << f.name;
}

// A level frame is one line, e.g. {"level_3", 2, Play(4.0)}: level index 2 after 4 s of play.
const GoldenFrame kFrames[] = {
    {"start_screen", 0, Wait(1.0)},
    {"level_1_playing", 0, Play(3.0)},
    {"rail_shooter_fight", 4, Play(11.0)},
    {"win_screen", 0, WinScreen},
    {"win_screen_next_held", 0, WinScreenNextHeld},
    {"loader_mid_load", 0, LoaderMidLoad},
    {"runner_finish", 1, RunnerFinish},
    {"start_tap_in_transition", 2, TapDuringTransitionThenAim},
    {"shooter_gate_after_shake", 2, GateReachedDuringAShake},
    {"shooter_helicopter_low", 4, HelicopterComesDown},
    {"runner_finish_camera_move", 1, RunnerFinishCameraMove},
    {"runner_win_screen", 1, RunnerWinScreen},
    {"runner_first_level_hint", 1, RunnerFirstLevelHint},
    {"runner_lose_screen", 1, RunnerLoseScreen},
    {"runner_power_text", 1, RunnerPowerText},
    {"runner_losing_gate", 1, RunnerTakesTheLosingGate},
};

// One offscreen window and renderer for the whole run.
class Offscreen {
  public:
    static Offscreen& Get() {
        static Offscreen o;
        return o;
    }
    engine::gfx::Renderer* renderer() { return renderer_.get(); }
    const std::string& error() const { return error_; }

  private:
    Offscreen() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("no offscreen video: ") + SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("golden", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        if (!window_ || !(gl_ = SDL_GL_CreateContext(window_))) {
            error_ = std::string("no OpenGL context: ") + SDL_GetError();
            return;
        }
        renderer_ = engine::gfx::Renderer::Create(error_);
    }
    ~Offscreen() {
        renderer_.reset();
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
    }
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::unique_ptr<engine::gfx::Renderer> renderer_;
    std::string error_;
};

struct Difference {
    double meanAbs = 0;      // per channel, 0..255
    double farFraction = 0;  // of pixels with a channel more than 32 apart
};

Difference Compare(const engine::gfx::Pixels& a, const engine::gfx::Pixels& b) {
    Difference d;
    const size_t pixels = static_cast<size_t>(a.width) * static_cast<size_t>(a.height);
    size_t far = 0;
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int delta = std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c]));
            sum += delta;
            worst = std::max(worst, delta);
        }
        if (worst > 32) ++far;
    }
    d.meanAbs = sum / static_cast<double>(pixels * 3);
    d.farFraction = static_cast<double>(far) / static_cast<double>(pixels);
    return d;
}

class GoldenTest : public ::testing::TestWithParam<GoldenFrame> {
  protected:
    void SetUp() override {
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::Resources::SetRoot(VELLICOR_CONTENT_DIR);
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Platform::Reset();
        engine::Random::Reset();
        engine::Analytics::Clear();
        engine::Haptics::Reset();
        engine::Screen::SetSize(kWidth, kHeight);
    }
    void TearDown() override {
        engine::Platform::Reset();
        engine::Log::SetEcho(true);
    }
};

TEST_P(GoldenTest, FrameMatchesTheCommittedImage) {
    const GoldenFrame& frame = GetParam();
    Offscreen& offscreen = Offscreen::Get();
    ASSERT_TRUE(offscreen.renderer()) << offscreen.error();
    engine::KeyValueStore::Current().SetInt("LevelIndex", frame.levelIndex);

    World world;
    ASSERT_TRUE(engine::Scenes::Of(world).LoadScene(0)) << engine::Log::Text();
    frame.script(world);
    offscreen.renderer()->Draw(world, kWidth, kHeight);
    const engine::gfx::Pixels actual = offscreen.renderer()->ReadPixels(kWidth, kHeight);

    const fs::path golden = fs::path(VELLICOR_GOLDEN_DIR) / (std::string(frame.name) + ".png");
    std::string error;
    if (std::getenv("VELLICOR_UPDATE_GOLDEN")) {
        ASSERT_TRUE(engine::gfx::WritePng(golden.string(), actual, error)) << error;
        GTEST_SKIP() << "wrote " << golden;
    }
    engine::gfx::Pixels expected;
    const fs::path written = fs::path(::testing::TempDir()) / (std::string(frame.name) + ".actual.png");
    ASSERT_TRUE(engine::gfx::ReadPng(golden.string(), expected, error))
        << error << "\n(to make it: VELLICOR_UPDATE_GOLDEN=1 build/release/tests/golden_tests)";
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    const Difference d = Compare(expected, actual);
    // Small tolerance: drivers may round a few edge pixels differently.
    if (d.meanAbs > 0.6 || d.farFraction > 0.003) {
        engine::gfx::WritePng(written.string(), actual, error);
        ADD_FAILURE() << frame.name << " differs from " << golden << ": mean " << d.meanAbs << " levels, "
                      << d.farFraction * 100 << "% of pixels far off; this run's frame is " << written;
    }
}

// A renderer's flash lifts what it draws towards white, and at 0 draws exactly as before.
TEST_F(GoldenTest, AFlashedMeshDrawsBrighterAndAtZeroExactlyAsUnflashed) {
    Offscreen& offscreen = Offscreen::Get();
    ASSERT_TRUE(offscreen.renderer()) << offscreen.error();
    World world;
    auto tmpl = engine::Template::FromText(R"({"root": {"name": "Scene", "children": [
      {"name": "Eye", "tag": "MainCamera", "node": {"position": [0, 1.5, -5], "rotation": [15, 0, 0]},
       "components": [{"type": "Camera"}]},
      {"name": "Box", "node": {"scale": [2, 2, 2]}, "components": [{"type": "MeshRenderer",
       "fields": {"mesh": "Cube", "materials": [{"asset": "Materials/Shooter/CarRed"}]}}]}]}})",
                                           "flash scene");
    ASSERT_TRUE(tmpl) << engine::Log::Text();
    ASSERT_TRUE(world.Instantiate(*tmpl));
    engine::MeshRenderer* box = world.FindByName("Box")->GetComponent<engine::MeshRenderer>();
    auto centre = [&] {
        offscreen.renderer()->Draw(world, kWidth, kHeight);
        const engine::gfx::Pixels p = offscreen.renderer()->ReadPixels(kWidth, kHeight);
        const size_t i = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
        return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
    };
    const auto plain = centre();
    box->flash = 1;
    const auto flashed = centre();
    box->flash = 0;
    EXPECT_EQ(centre(), plain);
    EXPECT_GT(plain[0], plain[2] + 60) << "the box is red";
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(flashed[c], plain[c]);
    EXPECT_GT(flashed[1] + flashed[2], plain[1] + plain[2] + 200) << "flashed towards white";
}

INSTANTIATE_TEST_SUITE_P(Game, GoldenTest, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
