// The rail shooter end to end: the real game scene with the real levels and templates, played
// through the pointer by a test or by the bot.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/spline/Spline.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/economy/CurrencyManager.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/LevelCreator.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/TankBulletFire.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/Tutorial.h"

namespace {

using engine::SceneObject;
using engine::World;
using Vellicor::GameManager;

// Drives the real game scene through whole levels at a fixed 60 steps a second and checks what a
// player would meet: hints, shots, coins and end screens. Some tests call Load and step the world
// by hand; the others call Play, which resets the services, loads, feeds in the bot or a timeline
// and hands back a Session to inspect. The event list and the log are shared by the whole process,
// so checks on them have to come before the next Play clears them.
constexpr float kFrame = 1.0f / 60.0f;
// 6000 frames, or 100 s of game time. A level that has not ended by then leaves endFrame at -1
// instead of hanging the test.
constexpr int kLevelFrameLimit = 100 * 60;

// A whole session: scene, level, and what happened until the level ended.
struct Session {
    // Owns the scene that gm belongs to, so gm must not be used once this is reset.
    std::unique_ptr<World> world;
    GameManager* gm = nullptr;
    // Zero-based index of the first frame whose step left levelEnded set; -1 if none did.
    int endFrame = -1;
    std::string timeline;
};

// Searches the events since ResetServices last cleared them, so an earlier session's win or loss
// does not count.
bool Sent(const char* event) {
    for (const auto& e : engine::Analytics::Events())
        if (e.name == event) return true;
    return false;
}

// Puts every session on the same starting point: an empty store, a restarted random source and a
// fixed screen. The replay test relies on this for equal runs, and pointer positions such as {540,
// 900} rely on the 1080-wide screen, where 540 is the middle.
void ResetServices() {
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    engine::Platform::Reset();
    engine::Random::Reset();
    engine::Analytics::Clear();
    engine::Haptics::Reset();
    engine::Log::Clear();
    engine::Screen::SetSize(1080, 1920);
}

class RailShooterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::Log::SetEcho(false);
        ResetServices();
    }
    void TearDown() override {
        // The chosen level is static and outlives the world, so it is put back to 0 before another
        // test runs.
        GameManager::PlaySessionLevel(0);
        engine::Log::SetEcho(true);
    }

    // Loads the game scene on the given level; null when the scene or level is missing.
    static GameManager* Load(World& world, int level) {
        // As `vellicor --level N` does: that level, whatever the scene's count of authored levels.
        GameManager::PlaySessionLevel(level);
        world.MakeCurrent();
        if (!engine::Scenes::Of(world).LoadScene(0)) return nullptr;
        return GameManager::Instance.Get();
    }

    // Plays a level until it ends (and 1 s more), with the bot or with a recorded timeline.
    static Session Play(int level, bool withBot, const std::string& timeline = "", bool record = false) {
        // Repeated here although SetUp has done it, because one test may call Play several times.
        ResetServices();
        Session s;
        s.world = std::make_unique<World>();
        World& world = *s.world;
        s.gm = Load(world, level);
        if (!s.gm) return s;
        if (!timeline.empty()) {
            engine::InputScript script;
            std::string error;
            EXPECT_TRUE(script.Parse(timeline, error)) << error;
            world.GetInput().SetScript(std::move(script));
        }
        // Starts before the first step so the recording holds the bot's input from frame 0.
        if (record) world.GetInput().StartRecording();
        Vellicor::bot::Bot bot;
        for (int frame = 0; frame < kLevelFrameLimit; ++frame) {
            // The bot acts before the step, so its press or release is already in the input when
            // this frame runs.
            if (withBot) bot.Think(world, world.GetClock().realTime);
            world.Step(kFrame);
            if (s.endFrame < 0 && s.gm->levelEnded) s.endFrame = frame;
            // The extra second lets the end screen appear. A level ending in frame 1500 runs on
            // through frame 1560; one ending in frame 5990 stops at the limit, after 5999.
            if (s.endFrame >= 0 && frame >= s.endFrame + 60) break;
        }
        s.timeline = world.GetInput().RecordedTimeline();
        return s;
    }

    // Reads through gm, so callers first assert that the load succeeded and call this before
    // resetting the world.
    static int64_t Earned(const Session& s) { return s.gm->coinManager->currencyEarnedThisLevel; }

    // Win and lose screens share one base class, so the flag tells them apart.
    static bool Shown(World& world, bool winScreen) {
        for (const Vellicor::LevelEndScreenBase* screen :
             world.FindComponents<Vellicor::LevelEndScreenBase>())
            if (screen->isWinScreen == winScreen) return true;
        return false;
    }

    static std::string LogText() {
        std::string text;
        for (const engine::LogLine& line : engine::Log::Lines())
            text += line.text + "\n";
        return text;
    }
};

SceneObject* Named(World& world, std::string_view name) {
    return world.FindByName(name, true);
}

// A missing object counts as inactive, so a hint may be hidden or destroyed to satisfy a negative
// check.
bool Active(World& world, std::string_view name) {
    SceneObject* o = Named(world, name);
    return o && o->ActiveInHierarchy();
}

TEST_F(RailShooterTest, TheFirstLevelTeachesDragThenStopsTheTankUntilAReleaseUnlocksTheCannon) {
    World world;
    GameManager* gm = Load(world, 1);
    ASSERT_TRUE(gm) << LogText();
    world.StepFrames(40, kFrame);
    EXPECT_TRUE(Active(world, "DragToAim"));
    EXPECT_TRUE(Active(world, "MovingHand"));
    EXPECT_TRUE(Active(world, "BlackScreen"));
    SceneObject& tank = *world.FindWithTag("Player");
    auto* follower = tank.GetComponent<engine::SplineFollower>();
    auto* fire = tank.GetComponent<Vellicor::PlayerTankFire>();
    EXPECT_FALSE(fire->IsTutorialPassed());

    world.GetInput().PressPointer({540, 900});
    world.Step(kFrame);
    EXPECT_FALSE(Active(world, "DragToAim")) << "the press hides the drag hint";
    world.GetInput().ReleasePointer();
    world.Step(kFrame);
    // One step more than the unlocked release gets further down, so a shell that appears a frame
    // late would still be caught.
    world.Step(kFrame);
    EXPECT_TRUE(world.FindComponents<Vellicor::TankBulletFire>().empty()) << "the cannon is still locked";

    // Drive to the tutorial's trigger, holding the finger down on the way.
    world.GetInput().PressPointer({540, 900});
    int frames = 0;
    // Reaching the trigger turns follow off. The 600-frame cap ends the wait after 10 s, and the
    // assertion below then tells a timeout from an arrival.
    while (follower->follow && frames++ < 10 * 60)
        world.Step(kFrame);
    ASSERT_FALSE(follower->follow) << "the tank never reached the tutorial trigger";
    EXPECT_TRUE(Active(world, "ReleaseToFire"));
    EXPECT_TRUE(Active(world, "MovingHandRelease"));
    const float stoppedAt = tank.Node().Position().z;
    world.StepFrames(60, kFrame);
    EXPECT_FLOAT_EQ(tank.Node().Position().z, stoppedAt) << "the tank waits for the release";

    world.GetInput().ReleasePointer();
    world.Step(kFrame);
    EXPECT_TRUE(fire->IsTutorialPassed());
    EXPECT_EQ(world.FindComponents<Vellicor::TankBulletFire>().size(), 1u)
        << "the release the hint asks for fires, once";
    EXPECT_FALSE(Active(world, "ReleaseToFire"));
    EXPECT_TRUE(follower->follow);
    world.StepFrames(30, kFrame);
    // More than 20 units in 30 frames means an average above 40 units a second, so a mere twitch
    // does not pass.
    EXPECT_GT(tank.Node().Position().z, stoppedAt + 20) << "and rolls on";

    // From now on a release fires.
    world.StepFrames(60, kFrame);
    world.GetInput().PressPointer({540, 900});
    world.Step(kFrame);
    world.GetInput().ReleasePointer();
    world.Step(kFrame);
    EXPECT_FALSE(world.FindComponents<Vellicor::TankBulletFire>().empty());
}

struct LevelCase {
    int level;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LevelCase.
void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << "Level_" << c.level;
}

class RailShooterLevelTest : public RailShooterTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(RailShooterLevelTest, TheBotWinsAndTheWrecksCoinsReachTheWalletAndTheWinScreen) {
    Session s = Play(GetParam().level, true);
    ASSERT_TRUE(s.gm) << LogText();
    ASSERT_GE(s.endFrame, 0) << "the level never ended";
    EXPECT_TRUE(Sent(engine::Analytics::kLevelCompleted)) << LogText();
    EXPECT_FALSE(Sent(engine::Analytics::kLevelFailed));
    EXPECT_TRUE(Shown(*s.world, true));
    const int64_t earned = Earned(s);
    EXPECT_GE(earned, 20) << "wrecks pay coins";
    // Equality holds because the session began with an empty store; coins carried over would make
    // the wallet larger.
    EXPECT_EQ(s.gm->coinManager->currencyOwned, earned);
    const SceneObject* earnings = Named(*s.world, "Earnings");
    ASSERT_TRUE(earnings);
    const auto* label = earnings->GetComponent<engine::TextLabel>();
    ASSERT_TRUE(label);
    // Looks for the number inside the text, so the label may have other characters around it.
    EXPECT_NE(label->Text().find(std::to_string(earned)), std::string::npos) << label->Text();
    // Nothing in the level ran into a fault the log would report.
    for (const engine::LogLine& line : engine::Log::Lines())
        EXPECT_EQ(line.level, engine::LogLevel::Info) << line.text;
}

// Odd levels are the rail shooter's; the even ones are runner levels.
INSTANTIATE_TEST_SUITE_P(Levels, RailShooterLevelTest,
                         ::testing::Values(LevelCase{1}, LevelCase{3}, LevelCase{5}, LevelCase{7},
                                           LevelCase{9}),
                         [](const auto& info) { return "Level_" + std::to_string(info.param.level); });

// A press on the start screen's speaker mutes, and does not start the tank under the start screen;
// the next press elsewhere starts both together.
TEST_F(RailShooterTest, APressOnTheSpeakerDoesNotStartTheTank) {
    World world;
    GameManager* gm = Load(world, 3);
    ASSERT_TRUE(gm) << LogText();
    world.StepFrames(40, kFrame);
    SceneObject* speaker = Named(world, "SpeakerButton");
    ASSERT_TRUE(speaker);
    auto* follower = world.FindWithTag("Player")->GetComponent<engine::SplineFollower>();
    // Taking the centre from the laid-out rectangle keeps the press on the button if the layout
    // moves.
    world.GetInput().PressPointer(speaker->GetComponent<engine::RectNode>()->ScreenRect().Center());
    world.Step(kFrame);
    world.GetInput().ReleasePointer();
    world.StepFrames(30, kFrame);
    // Before the start the tank is held by a speed of zero, whereas the tutorial stop and its
    // destruction turn follow off.
    EXPECT_EQ(follower->followSpeed, 0.0f) << "the tank waits";
    EXPECT_TRUE(Active(world, "StartScreen"));
    world.GetInput().PressPointer({540, 1200});
    world.Step(kFrame);
    EXPECT_GT(follower->followSpeed, 0.0f);
    EXPECT_FALSE(Active(world, "StartScreen"));
}

TEST_F(RailShooterTest, ATankThatNeverFiresIsDestroyedAndTheLoseScreenShows) {
    // The finger goes down once and never lifts: the tank rolls, aims, and never fires.
    Session s = Play(9, false, R"([{"t": 1.0, "press": [540, 900]}])");
    ASSERT_TRUE(s.gm) << LogText();
    ASSERT_GE(s.endFrame, 0) << "the level never ended";
    EXPECT_TRUE(Sent(engine::Analytics::kLevelFailed));
    EXPECT_FALSE(Sent(engine::Analytics::kLevelCompleted));
    EXPECT_TRUE(Shown(*s.world, false));
    SceneObject& tank = *s.world->FindWithTag("Player");
    // Health may end below zero, so the check is not for exactly 0.
    EXPECT_LE(tank.GetComponent<Vellicor::TankDamage>()->CurrentHealth(), 0);
    EXPECT_FALSE(tank.GetComponent<engine::SplineFollower>()->follow) << "the destroyed tank stands";
}

TEST_F(RailShooterTest, ABotRunReplaysWithoutTheBotToTheSameFrameAndCoins) {
    Session first = Play(5, true, "", true);
    ASSERT_TRUE(first.gm);
    ASSERT_GE(first.endFrame, 0);
    // Copied now because Earned needs the world that is about to be destroyed; endFrame is a plain
    // number and stays readable.
    const int64_t coins = Earned(first);
    const std::string timeline = first.timeline;
    first.world.reset();

    Session replay = Play(5, false, timeline);
    ASSERT_TRUE(replay.gm);
    EXPECT_EQ(replay.endFrame, first.endFrame);
    EXPECT_EQ(Earned(replay), coins);
    // Play cleared the events, so this win was reported by the replay itself.
    EXPECT_TRUE(Sent(engine::Analytics::kLevelCompleted));
    replay.world.reset();

    // A bot run without recording: matching the first also shows that recording does not alter
    // play.
    Session again = Play(5, true);
    EXPECT_EQ(again.endFrame, first.endFrame) << "the same input gives the same run";
    EXPECT_EQ(Earned(again), coins);
}

}  // namespace
