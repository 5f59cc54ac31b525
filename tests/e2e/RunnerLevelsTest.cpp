// The runner end to end: the real game scene with the real runner levels, played by the bot's
// runner strategy through the pointer, as a finger would.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/InterfaceSystem.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/RunnerBot.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/Collectable.h"
#include "game/runner/EnemyController.h"
#include "game/runner/PlayerController.h"
#include "game/runner/Ragdoll.h"
#include "game/ui/GenericEndScreen.h"

namespace {

using engine::SceneObject;
using Vellicor::GameManager;
using Vellicor::PlayerController;

// Every step is given this fixed length, so a run depends on how many frames were stepped and not
// on how fast the machine is.
constexpr float kFrame = 1.0f / 60.0f;
// 5400 frames, or 90 seconds of game time. A level still running then is given up, which leaves
// both `won` and `lost` false.
constexpr int kMaxFrames = 60 * 90;

// Matches whole names in everything recorded since the last `Analytics::Clear`, so a count covers
// one run only if the log was cleared before it.
int CountEvents(const char* name) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events())
        if (e.name == name) ++n;
    return n;
}

// What `Play` saw when it stopped. The defaults stand when there was no game manager. `earned` is
// the sum before the multiplier; the end screen's line shows the product of the two.
struct Outcome {
    bool won = false;
    bool lost = false;
    int64_t frame = 0;
    int64_t earned = 0;
    int multiplier = 0;
    std::string earnings;  // the end screen's line
};

class RunnerLevelsTest : public ::testing::Test {
  protected:
    // Store, platform, random numbers, analytics, haptics and log are shared by the whole process,
    // so each test puts them back before it builds its world. Component types are registered
    // before any scene is loaded, since scenes name them.
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Platform::Reset();
        engine::Random::Reset();
        engine::Analytics::Clear();
        engine::Haptics::Reset();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Screen::SetSize(1080, 1920);
        world = std::make_unique<engine::World>();
        world->MakeCurrent();
    }
    void TearDown() override { engine::Log::SetEcho(true); }

    // `level` counts from 1 while the stored index counts from 0: level 2 is stored as 1. The
    // index has to be written before scene 0 loads. Returns null when the scene does not load or
    // leaves no game manager.
    GameManager* Load(int level) {
        engine::KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, level - 1);
        if (!engine::Scenes::Of(*world).LoadScene(0)) return nullptr;
        // The transition panel uncovers the screen before the start control can be pressed.
        world->StepFrames(40, kFrame);
        return GameManager::Instance.Get();
    }
    SceneObject* Find(std::string_view name) { return world->FindByName(name, true); }
    PlayerController* Runner() { return world->FindComponent<PlayerController>(); }

    // Presses the start screen's PLAY control like a finger.
    void PressPlay() {
        SceneObject* button = Find("StartButton");
        // A failed ASSERT leaves only this helper. The calling test carries on with a level that
        // was not started.
        ASSERT_NE(button, nullptr);
        const engine::Vec2 at = button->GetComponent<engine::RectNode>()->ScreenRect().Center();
        // Press and release each get a step of their own, so the interface can see the pointer
        // down before it goes up.
        world->GetInput().PressPointer(at);
        world->Step(kFrame);
        world->GetInput().ReleasePointer();
        world->Step(kFrame);
    }

    // Plays until an end screen shows, each frame letting `think` act before the step.
    template <class Think>
    Outcome Play(Think&& think) {
        // Looked up once, so the level must already be loaded when `Play` is called.
        GameManager* gm = GameManager::Instance.Get();
        Outcome o;
        for (int i = 0; i < kMaxFrames && gm && !gm->levelEnded; ++i) {
            think();
            world->Step(kFrame);
        }
        if (!gm) return o;
        // Let the end screen write its line.
        world->StepFrames(5, kFrame);
        SceneObject* win = Find("WinScreen");
        SceneObject* lose = Find("LoseScreen");
        o.won = win && win->ActiveSelf();
        o.lost = lose && lose->ActiveSelf();
        // Counts the steps of loading, of pressing PLAY and the five above as well. Those are the
        // same number in every run, so two runs of a level can still be compared.
        o.frame = world->GetClock().frameCount;
        o.earned = gm->coinManager->currencyEarnedThisLevel;
        o.multiplier = gm->coinManager->multiplier;
        // With no win the lose screen is read, even if the level just ran out of frames and that
        // screen is not showing.
        SceneObject* screen = o.won ? win : lose;
        if (screen)
            if (auto* s = screen->GetComponent<Vellicor::GenericEndScreen>())
                if (auto* line = s->moneyEarnedText.Get()) o.earnings = line->Text();
        return o;
    }

    // Loads the level, presses PLAY and hands each frame to the bot. `tapInterval` is in seconds.
    // The checks here are EXPECTs because ASSERT cannot be used in a function that returns a
    // value.
    Outcome PlayWithBot(int level, double tapInterval) {
        EXPECT_TRUE(Load(level)) << engine::Log::Text();
        EXPECT_NE(Runner(), nullptr) << "level " << level << " has no runner\n" << engine::Log::Text();
        PressPlay();
        Vellicor::bot::BotOptions options;
        options.tapInterval = tapInterval;
        auto bot = Vellicor::bot::MakeRunnerStrategy(options);
        // The bot gets the world's own clock, not the machine's, so its taps fall on the same
        // frames in every run.
        return Play([&] {
            if (bot->Applies(*world)) bot->Think(*world, world->GetClock().realTime);
        });
    }

    // Held by pointer so that a test can drop the world and build a second one.
    std::unique_ptr<engine::World> world;
};

class RunnerLevelWin : public RunnerLevelsTest, public ::testing::WithParamInterface<int> {};

// An interval of 0.08 s asks for about 12 taps a second, enough to win the kick on each of the
// levels listed below.
TEST_P(RunnerLevelWin, TheBotWinsWithAMultiplierOfAtLeastTwo) {
    const int level = GetParam();
    const Outcome o = PlayWithBot(level, 0.08);
    ASSERT_TRUE(o.won) << "level " << level << (o.lost ? " lost" : " did not end") << "\n"
                       << engine::Log::Text();
    EXPECT_GE(o.multiplier, 2) << "level " << level;
    EXPECT_GT(o.earned, 0);
    // The screen must show the multiplied sum: 30 coins at a multiplier of 3 have to read as 90.
    EXPECT_EQ(o.earnings,
              Vellicor::GenericEndScreen::EarningsText(static_cast<double>(o.earned * o.multiplier)));
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelCompleted), 1);
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 0);
    EXPECT_TRUE(Runner()->isAlive);
    const Vellicor::EnemyController* boss = world->FindComponent<Vellicor::EnemyController>();
    ASSERT_NE(boss, nullptr);
    EXPECT_TRUE(boss->IsRagdoll());
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerLevelWin, ::testing::Values(2, 4, 6, 8, 10),
                         [](const auto& info) { return "Level_" + std::to_string(info.param); });

// An interval of 1e9 seconds far outlasts the 90 seconds a run may take. The bot still steers the
// runner to the kick but does not tap, which the tap count of 0 confirms.
TEST_F(RunnerLevelsTest, WithoutTapsTheKickFailsAndTheRunnerFalls) {
    const Outcome o = PlayWithBot(2, 1e9);
    EXPECT_TRUE(o.lost);
    EXPECT_FALSE(o.won);
    EXPECT_FALSE(Runner()->isAlive);
    EXPECT_EQ(Runner()->TapCount(), 0);
    EXPECT_NE(world->FindComponent<Vellicor::Ragdoll>(), nullptr);
    EXPECT_FALSE(world->FindComponent<Vellicor::EnemyController>()->IsRagdoll());
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
}

// Two taps a second are counted but do not build enough power. A power exactly at the threshold is
// still a loss, hence LE and not LT.
TEST_F(RunnerLevelsTest, ABotThatTapsSlowlyLosesTheKick) {
    const Outcome o = PlayWithBot(4, 0.5);
    EXPECT_TRUE(o.lost);
    EXPECT_GT(Runner()->TapCount(), 0);
    EXPECT_LE(Runner()->TapPower(), PlayerController::kKickThreshold);
}

TEST_F(RunnerLevelsTest, RunningIntoLossesUntilPowerZeroFailsTheLevelOnce) {
    ASSERT_TRUE(Load(10)) << engine::Log::Text();
    PressPlay();
    // Starts at the middle of the 1080 wide screen, leaving equal room to drag either way.
    engine::Vec2 pointer(540, 420);
    bool held = false;
    const Outcome o = Play([&] {
        PlayerController* runner = Runner();
        // `Play` goes on stepping until the level has ended, so this is still called after the
        // runner has died.
        if (!runner || !runner->isAlive) return;
        // Steer for the nearest loss ahead.
        float goal = 0, nearest = 1e9f;
        for (Vellicor::Collectable* c : world->FindComponents<Vellicor::Collectable>()) {
            if (c->isPositive) continue;
            const engine::Vec3 local = runner->Node().InverseTransformPoint(c->Node().Position());
            // Measured in the runner's own space, where z points ahead. Anything less than half a
            // unit ahead is too late to steer for. With no loss ahead the goal stays 0, the middle
            // of the track.
            if (local.z > 0.5f && local.z < nearest) {
                nearest = local.z;
                goal = local.x;
            }
        }
        engine::Input& input = world->GetInput();
        // The finger goes down once and is never lifted, so every later frame is a drag.
        if (!held) {
            input.PressPointer(pointer);
            held = true;
            return;
        }
        // 300 pixels for each unit of error, at most 100 a frame: an error of 0.2 moves the finger
        // 60 pixels, one of 0.5 would ask for 150 and gets 100.
        const float dx =
            std::clamp((goal - runner->SwerveControl()->LocalPosition().x) * 300.0f, -100.0f, 100.0f);
        pointer.x = std::clamp(pointer.x + dx, 20.0f, 1060.0f);
        input.MovePointer(pointer);
    });
    EXPECT_TRUE(o.lost);
    EXPECT_FLOAT_EQ(Runner()->PowerLevel(), 0);
    EXPECT_FALSE(Runner()->IsTappingPhase());
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelCompleted), 0);
    // Nothing ends the level a second time afterwards.
    world->StepFrames(120, kFrame);
    EXPECT_EQ(CountEvents(engine::Analytics::kLevelFailed), 1);
}

TEST_F(RunnerLevelsTest, TheSameInputEndsOnTheSameFrameWithTheSameCoins) {
    const Outcome first = PlayWithBot(6, 0.08);
    // The old world goes before the shared state is reset and the new one is built, so the second
    // run starts from what `SetUp` gave the first, empty wallet included.
    world.reset();
    engine::Random::Reset();
    engine::Analytics::Clear();
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    world = std::make_unique<engine::World>();
    world->MakeCurrent();
    const Outcome second = PlayWithBot(6, 0.08);
    // Without a win, two runs that both ran out of frames would also compare equal.
    EXPECT_TRUE(first.won);
    EXPECT_EQ(first.frame, second.frame);
    EXPECT_EQ(first.earned, second.earned);
    EXPECT_EQ(first.multiplier, second.multiplier);
}

}  // namespace
