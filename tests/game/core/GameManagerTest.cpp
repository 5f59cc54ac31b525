/*
 * Builds the game scene with stored progress and settings chosen by the test, then checks which
 * level the manager places and how play ends. The level is picked while the scene is built, so the
 * store, the screen size and the session level must be set before BuildGameScene. After that the
 * tests report the end of play, press a button and step frames through the grant, the cover and
 * the load. The loader's `requested` list shows which scene was asked for. Indices count from 0,
 * while level names and bar labels count from 1.
 */
#include "game/core/GameManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include "game/economy/Move2DObjectToUI.h"
#include "tests/game/core/CoreTestFixture.h"

namespace Vellicor {
namespace {

using namespace coretest;
using engine::Analytics;
using engine::AnalyticsEvent;
using engine::KeyValueStore;

class GameManagerTest : public CoreTest {};

TEST_F(GameManagerTest, FreshStorePlaysTheFirstLevelAtTheOrigin) {
    GameScene s = BuildGameScene(world);

    EXPECT_EQ(GameManager::Instance.Get(), s.manager);
    engine::SceneObject* level = PlacedLevel(world);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->Name(), "Level 1");
    EXPECT_EQ(level->Node().Position(), engine::Vec3(0));
    EXPECT_EQ(level->Node().LocalScale(), engine::Vec3(1));
    EXPECT_NEAR(level->Node().EulerAngles().y, 90, 1e-3);  // rotation stays as authored
    EXPECT_EQ(s.manager->levelManager.Get(), level->GetComponent<LevelManager>());
    EXPECT_EQ(s.manager->getLevelIndex(), 0);
    EXPECT_EQ(s.currentLabel->Text(), "Level 1");
    EXPECT_EQ(s.nextLabel->Text(), "Level 2");
    EXPECT_EQ(s.slider->Value(), 0);

    // Device settings.
    EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    EXPECT_EQ(engine::Screen::GetSleepTimeout(), engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(world.System<engine::PhysicsWorld>().Gravity(), engine::Vec3(0, -9.81f, 0));
    EXPECT_EQ(s.manager->mainCam.Get(), s.camera);

    EXPECT_FALSE(s.manager->levelStarted);
    // Sends the start event with the level index, here 0, as its value.
    s.manager->StartGame();
    EXPECT_TRUE(s.manager->levelStarted);
    ASSERT_EQ(Analytics::Events().size(), 1u);
    EXPECT_EQ(Analytics::Events()[0], (AnalyticsEvent{Analytics::kLevelStarted, 0}));
}

// `testLevel` and `stored` go in, the rest is expected. An empty `stored` leaves the key
// unwritten.
struct ChoiceCase {
    const char* name;
    int testLevel;
    std::optional<int> stored;
    const char* level;  // root name of the placed level; null: none
    int levelIndex;
    const char* current;  // bar labels; "" when not initialised
    const char* next;
    bool hasLevelManager;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class LevelChoiceTest : public CoreTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LevelChoiceTest, PicksPathIndexAndBar) {
    const ChoiceCase& c = GetParam();
    if (c.stored) KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, *c.stored);
    GameSetup setup;
    setup.testLevel = c.testLevel;
    // Unlike any index the other cases expect, so a 7 shows that the manager left the field alone.
    setup.levelIndex = 7;  // the serialised value, kept only when no level is chosen
    GameScene s = BuildGameScene(world, setup);

    engine::SceneObject* level = PlacedLevel(world);
    if (c.level) {
        ASSERT_TRUE(level);
        EXPECT_EQ(level->Name(), c.level);
    } else {
        EXPECT_FALSE(level);
    }
    EXPECT_EQ(s.manager->getLevelIndex(), c.levelIndex);
    EXPECT_EQ(s.currentLabel->Text(), c.current);
    EXPECT_EQ(s.nextLabel->Text(), c.next);
    EXPECT_EQ(static_cast<bool>(s.manager->levelManager), c.hasLevelManager);
    s.manager->StartGame();
    // The last event is the start event just sent; it carries the index even when no level was
    // placed.
    EXPECT_EQ(Analytics::Events().back().value, c.levelIndex);
}

// A positive test level wins over the stored index: 5 gives index 4 and labels 5 and 6. -111
// places the creative level with index 0, and -99 places none, leaving the bar blank. -1 plays the
// stored index, and so does -5, which has no meaning of its own. A negative stored index counts as
// 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, LevelChoiceTest,
    ::testing::Values(ChoiceCase{"StoredIndex", -1, 2, "Level 3", 2, "Level 3", "Level 4", true},
                      ChoiceCase{"LevelWithoutManager", -1, 1, "Level 2", 1, "Level 2", "Level 3", false},
                      ChoiceCase{"TestLevelFive", 5, 1, "Level 5", 4, "Level 5", "Level 6", true},
                      ChoiceCase{"Creative", -111, 3, "Level Creative", 0, "Level 1", "Level 2", true},
                      ChoiceCase{"NoLevel", -99, 3, nullptr, 7, "", "", false},
                      ChoiceCase{"CorruptStoredIndex", -1, -4, "Level 1", 0, "Level 1", "Level 2", true},
                      ChoiceCase{"MeaninglessTestLevel", -5, 2, "Level 3", 2, "Level 3", "Level 4", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Past the last authored level the content repeats from a pick seeded by the index.
TEST_F(GameManagerTest, IndexPastTheLastLevelRepeatsASeededPick) {
    // 5 is the first index past the five levels; the others show that the rule holds further on.
    for (int stored : {5, 6, 40}) {
        SCOPED_TRACE(stored);
        KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, stored);
        // Draws the number that should come next, then seeds again, so the sequence stands before
        // that draw when the scenes are built.
        engine::Random::Seed(42);
        const int expectedAfter = engine::Random::Range(0, 1 << 30);
        engine::Random::Seed(42);
        std::string first;
        for (int run = 0; run < 2; ++run) {
            // A world of its own for each run, hiding the fixture's, so the second pick owes
            // nothing to the first scene.
            engine::World world;
            GameScene s = BuildGameScene(world);
            engine::SceneObject* level = PlacedLevel(world);
            ASSERT_TRUE(level);
            if (run == 0) first = level->Name();
            EXPECT_EQ(level->Name(), first) << "same index, same level";
            EXPECT_EQ(s.manager->getLevelIndex(), stored);
            // The bar goes on counting by the index although the content repeats: index 40 shows
            // "Level 41" and "Level 42".
            EXPECT_EQ(s.currentLabel->Text(), "Level " + std::to_string(stored + 1));
            EXPECT_EQ(s.nextLabel->Text(), "Level " + std::to_string(stored + 2));
        }
        // The seeded draw, worked out independently of the game's helper.
        engine::Random::State saved = engine::Random::GetState();
        engine::Random::Seed(stored + GameManager::kLevelSeedOffset);
        const int pick = engine::Random::Range(1, 6);
        engine::Random::SetState(saved);
        EXPECT_EQ(first, "Level " + std::to_string(pick));
        // The global sequence went on as if no pick had been made.
        EXPECT_EQ(engine::Random::Range(0, 1 << 30), expectedAfter);
    }
}

struct BadLevelCase {
    const char* name;
    int testLevel;
    const char* file;  // named in the message
};

void PrintTo(const BadLevelCase& c, std::ostream* os) {
    *os << c.name;
}

class BadLevelTest : public CoreTest, public ::testing::WithParamInterface<BadLevelCase> {};

TEST_P(BadLevelTest, LeavesTheSceneWithoutALevel) {
    const BadLevelCase& c = GetParam();
    GameSetup setup;
    setup.testLevel = c.testLevel;
    // Keeps the numbers 7 to 12 used here within the level count.
    setup.maxLevels = 20;
    GameScene s = BuildGameScene(world, setup);

    EXPECT_FALSE(PlacedLevel(world));
    EXPECT_FALSE(s.manager->levelManager);
    EXPECT_EQ(s.currentLabel->Text(), "") << "bar not initialised";
    EXPECT_TRUE(engine::Log::Contains(c.file));
    // The scene keeps running and the end of play still works.
    world.StepFrames(3);
    s.manager->LevelFailed();
    EXPECT_EQ(s.lose->shown.size(), 1u);
}

// Each case breaks the level in another way, and the log must name the asset at fault. For
// MissingTemplate that is the template's path and not the level file.
INSTANTIATE_TEST_SUITE_P(Assets, BadLevelTest,
                         ::testing::Values(BadLevelCase{"TemplateNotData", 7, "Levels/Level_7.json"},
                                           BadLevelCase{"MissingFile", 8, "Levels/Level_8.json"},
                                           BadLevelCase{"NoTemplate", 9, "Levels/Level_9.json"},
                                           BadLevelCase{"Malformed", 10, "Levels/Level_10.json"},
                                           BadLevelCase{"MissingTemplate", 11, "LevelTemplates/Missing"},
                                           BadLevelCase{"OtherType", 12, "Levels/Level_12.json"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ScreenCase {
    int width, height;
    float fieldOfView;
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.width << " x " << c.height;
}

class TallScreenTest : public CoreTest, public ::testing::WithParamInterface<ScreenCase> {};

// The ratio is height / width: 2340 / 1080 is about 2.17 and widens the view from 60 to 70, while
// 1920 / 1080 is about 1.78 and does not. 1900 / 1000 is exactly 1.9 and stays at 60, so the
// comparison is strict; 1901 is just over.
TEST_P(TallScreenTest, AddsTenDegreesAboveRatioOnePointNine) {
    engine::Screen::SetSize(GetParam().width, GetParam().height);
    GameScene s = BuildGameScene(world);
    EXPECT_FLOAT_EQ(s.camera->FieldOfView(), GetParam().fieldOfView);
    // The default keeps the widened angle too, so code returning to it does not undo the rule.
    EXPECT_FLOAT_EQ(s.manager->defaultFOV, GetParam().fieldOfView);
}

INSTANTIATE_TEST_SUITE_P(Screens, TallScreenTest,
                         ::testing::Values(ScreenCase{1080, 2340, 70}, ScreenCase{1080, 1920, 60},
                                           ScreenCase{1000, 1900, 60}, ScreenCase{1000, 1901, 70}));

// The tank's camera comes with the level: the settings apply to it once it exists.
TEST_F(GameManagerTest, CameraThatComesWithTheLevelGetsTheTallScreenRule) {
    engine::Screen::SetSize(1080, 2340);
    GameSetup setup;
    // Without a camera in the scene, the manager can find one only after the level has been
    // placed.
    setup.sceneCamera = false;
    setup.testLevel = 13;
    setup.maxLevels = 20;
    GameScene s = BuildGameScene(world, setup);
    ASSERT_TRUE(s.manager->mainCam);
    EXPECT_EQ(s.manager->mainCam->Object().Name(), "Camera");
    EXPECT_FLOAT_EQ(s.manager->mainCam->FieldOfView(), 60);
    EXPECT_FLOAT_EQ(s.manager->defaultFOV, 60);
}

TEST_F(GameManagerTest, FirstEndReportDecidesTheScreen) {
    GameScene s = BuildGameScene(world);
    ASSERT_TRUE(s.wallet);
    s.wallet->currencyEarnedThisLevel = 40;
    s.wallet->multiplier = 3;

    // Failure comes first and decides: the later reports neither open the win screen nor show the
    // lose screen again.
    s.manager->LevelFailed();
    s.manager->LevelComplete();
    s.manager->LevelFailed();

    EXPECT_TRUE(s.manager->levelEnded);
    EXPECT_TRUE(s.lose->Object().ActiveSelf());
    EXPECT_FALSE(s.win->Object().ActiveSelf());
    ASSERT_EQ(s.lose->shown.size(), 1u);
    // The level's number, index + 1, and the reward, 40 x 3 = 120.
    EXPECT_EQ(s.lose->shown[0], std::make_pair(1, 120.0));
    EXPECT_TRUE(s.win->shown.empty());
    // Reports are sent to analytics before or regardless of the check for an ended level, so all
    // three appear, in order and without a value.
    const std::vector<AnalyticsEvent> expected{{Analytics::kLevelFailed, std::nullopt},
                                               {Analytics::kLevelCompleted, std::nullopt},
                                               {Analytics::kLevelFailed, std::nullopt}};
    EXPECT_EQ(Analytics::Events(), expected);
}

class GrantTest : public CoreTest, public ::testing::WithParamInterface<int> {};

// Next: the bonus flies, 1.2 s later the index advances and the screen is covered, then the
// loader reloads the active scene.
TEST_P(GrantTest, PaysTheBonusThenReloadsTheNextLevel) {
    const int multiplier = GetParam();
    KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, 2);
    GameScene s = BuildGameScene(world);
    ASSERT_TRUE(s.wallet);
    world.StepFrames(FramesIn(1.0));  // the opening uncover is over
    EXPECT_FALSE(s.panel->ActiveSelf());
    s.wallet->currencyEarnedThisLevel = 10;
    s.wallet->multiplier = multiplier;
    // Taken before the end of play, so the check at the bottom sees just what the grant added.
    const int64_t before = s.wallet->currencyOwned;

    s.manager->LevelComplete();
    ASSERT_EQ(s.win->shown.size(), 1u);
    EXPECT_EQ(s.win->shown[0], std::make_pair(3, 10.0 * multiplier));
    s.manager->NextButtonClicked();
    const size_t coins = world.FindComponents<Move2DObjectToUI>().size();
    // The bonus is what the multiplier adds to the 10 earned: 0 at 1, so no coin flies, and 20 at
    // 3.
    EXPECT_EQ(coins, multiplier == 1 ? 0u : 20u);

    // Stops two frames short of the 1.2 s delay, where nothing may have changed; the three frames
    // after that cross it.
    world.StepFrames(FramesIn(1.2) - 2);
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), 2);
    EXPECT_FALSE(s.panel->ActiveSelf());
    world.StepFrames(3);
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), 3);
    EXPECT_EQ(s.manager->getLevelIndex(), 3);
    EXPECT_TRUE(s.panel->ActiveSelf()) << "covering";
    // Loading must wait for the cover to close, or the player would see the scene change.
    EXPECT_FALSE(s.loader->IsLoading());

    world.StepFrames(FramesIn(0.5) + 1);
    EXPECT_TRUE(s.loader->IsLoading()) << "covered: the loader takes over";
    world.StepFrames(FramesIn(0.5) + 1);
    // One request, for build index 0, the scene that is already active.
    EXPECT_EQ(s.loader->requested, std::vector<int>{0});
    // The 10 earned in play are not paid again here: at multiplier 3 the balance grows by 20, not
    // 30.
    EXPECT_EQ(s.wallet->currencyOwned - before, 10 * (multiplier - 1));
}

INSTANTIATE_TEST_SUITE_P(Multipliers, GrantTest, ::testing::Values(1, 3));

TEST_F(GameManagerTest, RetryReloadsWithTheIndexUnchanged) {
    KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, 2);
    GameScene s = BuildGameScene(world);
    world.StepFrames(FramesIn(1.0));
    s.manager->LevelFailed();
    s.manager->RetryButtonClicked();
    // A retry has no grant to wait for, so the cover starts at the press and 1.0 s is enough for
    // covering and for the request.
    world.StepFrames(FramesIn(1.0) + 2);
    EXPECT_EQ(s.loader->requested, std::vector<int>{0});
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), 2);
    EXPECT_EQ(s.manager->getLevelIndex(), 2);
}

// `press` points to the button's handler, so the same test body serves both buttons.
struct PressCase {
    const char* name;
    void (GameManager::*press)();
    int storedAfter;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

class DoublePressTest : public CoreTest, public ::testing::WithParamInterface<PressCase> {};

// Only the first press counts while the reload is on its way.
TEST_P(DoublePressTest, SecondPressIsIgnored) {
    KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, 4);
    GameScene s = BuildGameScene(world);
    world.StepFrames(FramesIn(1.0));
    (s.manager->*GetParam().press)();
    // Next covers only after the 1.2 s grant, Retry at once; the times below are counted from
    // there.
    const bool isNext = GetParam().press == &GameManager::NextButtonClicked;
    const double coverStart = isNext ? 1.2 : 0.0;
    world.StepFrames(FramesIn(coverStart + 0.25));
    (s.manager->*GetParam().press)();  // halfway through covering
    // Finishes the first press's 0.5 s cover. Had the second press started it anew, about 0.25 s
    // would still be left and the loader would not be loading yet.
    world.StepFrames(FramesIn(0.25) + 2);
    EXPECT_TRUE(s.loader->IsLoading()) << "the first press's cover was not restarted";
    (s.manager->*GetParam().press)();
    // Longer than the 1.2 s grant, the cover and the load together, so a second reload set off by
    // a later press would show up in the list.
    world.StepFrames(FramesIn(3.0));
    EXPECT_EQ(s.loader->requested, std::vector<int>{0});
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), GetParam().storedAfter);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DoublePressTest,
                         ::testing::Values(PressCase{"Next", &GameManager::NextButtonClicked, 5},
                                           PressCase{"Retry", &GameManager::RetryButtonClicked, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameManagerTest, TestLevelPassedStoresItsNumber) {
    // Must be overwritten: passing test level 5, index 4, stores 5, not the stored 1 plus one.
    KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, 1);
    GameSetup setup;
    setup.testLevel = 5;
    GameScene s = BuildGameScene(world, setup);
    s.manager->LevelComplete();
    s.manager->NextButtonClicked();
    world.StepFrames(FramesIn(1.2) + 2);
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), 5);
}

// The program's --level: the level asked for is played as its own file whatever the stored index
// and _testLevel say; a retry replays it, a win moves on, and the stored index is never touched.
TEST_F(GameManagerTest, SessionLevelPlaysThatLevelAndLeavesTheStoredOneAlone) {
    KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, 2);
    GameManager::PlaySessionLevel(4);  // past _maxLevels: still Level_4 itself
    GameSetup setup;
    // Both settings argue against level 4: it lies past the maximum of 3, and the test level asks
    // for 5. The session level has to win over them.
    setup.maxLevels = 3;
    setup.testLevel = 5;
    // Starts the game afresh in a world of its own; the session level is static and carries over
    // from one call to the next. The lambda returns a value, so ASSERT cannot be used in it, and a
    // missing level is compared as "none".
    auto play = [&](const char* expected, int index) {
        engine::World world;
        GameScene s = BuildGameScene(world, setup);
        engine::SceneObject* level = PlacedLevel(world);
        EXPECT_TRUE(s.manager->LevelPlaced());
        EXPECT_EQ(level ? level->Name() : "none", expected);
        EXPECT_EQ(s.manager->getLevelIndex(), index);
        EXPECT_EQ(s.currentLabel->Text(), "Level " + std::to_string(index + 1));
        return s.manager;
    };
    {
        engine::World world;
        GameScene s = BuildGameScene(world, setup);
        ASSERT_TRUE(PlacedLevel(world));
        EXPECT_EQ(PlacedLevel(world)->Name(), "Level 4");
        s.manager->LevelFailed();
        s.manager->RetryButtonClicked();
        world.StepFrames(FramesIn(1.0) + 2);
        EXPECT_EQ(s.loader->requested, std::vector<int>{0});
    }
    // The retry above left the session level at 4, so a new scene plays it again.
    play("Level 4", 3);
    {
        engine::World world;
        GameScene s = BuildGameScene(world, setup);
        s.manager->LevelComplete();
        s.manager->NextButtonClicked();
        world.StepFrames(FramesIn(1.2) + 2);
        // A win moves the manager's index from 3 to 4 and the session level from 4 to 5; the store
        // is left out of it.
        EXPECT_EQ(s.manager->getLevelIndex(), 4);
    }
    EXPECT_EQ(GameManager::SessionLevel(), 5);
    // Past the last authored level the session goes on by the usual seeded pick.
    GameScene s = BuildGameScene(world, setup);
    EXPECT_EQ(s.manager->getLevelIndex(), 4);
    ASSERT_TRUE(PlacedLevel(world));
    // The test level still asks for 5, so another name shows that the seeded pick was used and not
    // that setting.
    EXPECT_NE(PlacedLevel(world)->Name(), "Level 5");
    // Still the 2 written at the top, after a retry, a win and several scenes.
    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX), 2);

    // Back to the stored progress.
    GameManager::PlaySessionLevel(0);
    // With the session over, the test level counts again and would play level 5, so it is set to
    // the value for stored progress.
    setup.testLevel = GameManager::kPlayStoredLevel;
    play("Level 3", 2);
}

// The scene's end kills every tween, also those of objects that outlive it, without completing.
TEST_F(GameManagerTest, DestroyingTheManagerKillsEveryTween) {
    GameScene s = BuildGameScene(world);
    engine::SceneObject& survivor = world.CreateObject("Survivor");
    // Outlives scene loads and is not destroyed with the manager, so its tween can be stopped only
    // by the manager's own clean-up.
    survivor.SetSurvivesSceneLoad(true);
    engine::SceneNode* node = &survivor.Node();
    bool completed = false;
    const engine::TweenId id =
        engine::TweenManager::Of(world)
            .To(
                node, survivor.GetHandle(), [node] { return node->LocalPosition(); },
                [node](const engine::Vec3& p) { node->SetLocalPosition(p); }, engine::Vec3(10, 0, 0), 1.0f)
            .OnComplete([&completed] { completed = true; });
    world.StepFrames(5);
    world.Destroy(s.manager->Object());
    world.Step(kFrame);  // destruction happens at the frame's end
    const engine::Vec3 reached = node->LocalPosition();
    // The tween has to be caught on its way; at 10 it would have ended by itself and the checks
    // below would prove nothing.
    ASSERT_LT(reached.x, 10.0f);
    // Longer than the whole 1 s tween, so one still alive would reach 10 and report completion.
    world.StepFrames(FramesIn(1.5));
    EXPECT_FALSE(engine::TweenManager::Of(world).IsActive(id));
    EXPECT_FALSE(completed);
    EXPECT_EQ(node->LocalPosition(), reached);
    // The handle reads as empty once its object is gone, which is how a later scene can tell that
    // no manager exists.
    EXPECT_FALSE(GameManager::Instance);
}

}  // namespace
}  // namespace Vellicor
