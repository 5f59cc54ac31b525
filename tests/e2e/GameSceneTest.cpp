// End-to-end runs of the real game scene (content/Scenes/Game.json with the real templates),
// in this process and through the vellicor program.
//
// Content: the scene, its templates and materials are the shipped ones, but the levels are
// fixtures. Play levels will grow tanks and runners that start, win and lose by themselves, and
// their number (_maxLevels) will change; the tests must not. So each test process assembles a
// content root of its own: a copy of content/ without its Levels folder, with
// tests/fixtures/e2e laid over it. Its two levels only place a level root (LevelManager) and a
// prop, and never end by themselves: a test reports the end the way a level component does,
// through GameManager::Instance. Level_1 and Level_2 cover the indices played here whatever
// _maxLevels the scene names (index 1 plays Level_2, or a seeded pick of Level_1 when there is
// only one level).

#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/physics/Physics.h"
#include "engine/render/CameraDepth.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/services/Url.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "game/GameRegistry.h"
#include "game/core/FPSCounter.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/core/SceneLoader.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/Move2DObjectToUI.h"
#include "tests/support/Program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using engine::SceneObject;
using engine::World;
using Vellicor::GameManager;
using Vellicor::testing::ProgramRun;
using Vellicor::testing::RunProgram;
using Vellicor::testing::ScratchDir;

constexpr float kFrame = 1.0f / 60.0f;

int Frames(double seconds) {
    return static_cast<int>(seconds * 60.0 + 0.5);
}

const fs::path& E2EContent() {
    static const fs::path root = [] {
        const fs::path dir = ScratchDir() / "content";
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(VELLICOR_CONTENT_DIR))
            if (entry.path().filename() != "Levels")
                fs::copy(entry.path(), dir / entry.path().filename(), fs::copy_options::recursive);
        fs::copy(fs::path(VELLICOR_FIXTURES_DIR) / "e2e", dir,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return dir;
    }();
    return root;
}

// Depth first, inactive objects included; for names the screens share ("Header", "Earnings").
SceneObject* FindIn(SceneObject& root, std::string_view name) {
    if (root.Name() == name) return &root;
    for (engine::SceneNode* child : root.Node().Children())
        if (SceneObject* found = FindIn(child->Object(), name)) return found;
    return nullptr;
}

const std::string& TextOf(SceneObject* object) {
    static const std::string kNone = "<no label>";
    const engine::TextLabel* label = object ? object->GetComponent<engine::TextLabel>() : nullptr;
    return label ? label->Text() : kNone;
}

float PanelAlpha(SceneObject& panel) {
    return panel.GetComponent<engine::Image>()->Alpha();
}

engine::Vec2 CentreOf(SceneObject& element) {
    return element.GetComponent<engine::RectNode>()->ScreenRect().Center();
}

// A finger on the screen: down in one frame, up in the next.
void Tap(World& world, const engine::Vec2& at) {
    world.GetInput().PressPointer(at);
    world.Step(kFrame);
    world.GetInput().ReleasePointer();
    world.Step(kFrame);
}

bool HasErrors() {
    for (const engine::LogLine& line : engine::Log::Lines())
        if (line.level != engine::LogLevel::Info) return true;
    return false;
}

std::string LogText() {
    std::string text;
    for (const engine::LogLine& line : engine::Log::Lines())
        text += line.text + "\n";
    return text;
}

// The scene's number of authored levels (_maxLevels of its GameManager).
int SceneMaxLevels() {
    std::ifstream in(E2EContent() / "Scenes" / "Game.json");
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    std::vector<const nlohmann::json*> objects;
    if (scene.is_object() && scene.contains("objects"))
        for (const auto& o : scene["objects"])
            objects.push_back(&o);
    while (!objects.empty()) {
        const nlohmann::json& o = *objects.back();
        objects.pop_back();
        for (const auto& c : o.value("components", nlohmann::json::array()))
            if (c.value("type", "") == GameManager::kTypeName) return c["fields"].value("_maxLevels", -1);
        for (const auto& child : o.value("children", nlohmann::json::array()))
            objects.push_back(&child);
    }
    return -1;
}

// The fixture stage a level index plays: past the last authored level the seeded pick repeats
// one, and with a single level that is always Level_1.
std::string FixtureStage(int levelIndex) {
    const int maxLevels = SceneMaxLevels();
    EXPECT_GE(maxLevels, 1);
    return levelIndex >= 1 && maxLevels >= 2 ? "E2E Stage B" : "E2E Stage A";
}

class GameSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        previousRoot_ = engine::Resources::Root();
        engine::Resources::SetRoot(E2EContent());
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        storeFile_ = ScratchDir() / (name + ".db");
        fs::remove(storeFile_);
        KeyValueStore::SetCurrent(KeyValueStore::OpenFile(storeFile_));
        engine::Platform::Reset();
        engine::Random::Reset();
        engine::Analytics::Clear();
        engine::Haptics::Reset();
        engine::ClearOpenedUrls();
        engine::SetUrlOpener([](const std::string&) { return true; });
        engine::Log::SetEcho(false);
        engine::Log::Clear();
    }

    void TearDown() override {
        CloseStore();
        engine::SetUrlOpener({});
        engine::Resources::SetRoot(previousRoot_);
        engine::Log::SetEcho(true);
    }

    // The program under test opens the store file itself.
    static void CloseStore() { KeyValueStore::SetCurrent(KeyValueStore::OpenInMemory()); }

    GameManager* LoadGame() {
        if (!engine::Scenes::Of(world).LoadScene(0)) return nullptr;
        return GameManager::Instance.Get();
    }

    SceneObject* Find(std::string_view name) { return world.FindByName(name, true); }

    World world;
    fs::path storeFile_;
    fs::path previousRoot_;
};

TEST_F(GameSceneTest, FreshStoreStartsLevelOneBehindTheFadingPanel) {
    GameManager* gm = LoadGame();
    ASSERT_TRUE(gm) << LogText();
    EXPECT_FALSE(HasErrors()) << LogText();
    EXPECT_EQ(world.ActiveSceneName(), "Game");

    ASSERT_TRUE(gm->levelManager);
    EXPECT_EQ(gm->levelManager->Object().Name(), FixtureStage(0));
    EXPECT_EQ(gm->getLevelIndex(), 0);
    EXPECT_EQ(TextOf(Find("CurrentLevel")), "1");
    EXPECT_EQ(TextOf(Find("NextLevel")), "2");
    EXPECT_EQ(TextOf(Find("CoinCount")), "0");
    EXPECT_EQ(KeyValueStore::Current().GetString("CoinsOwned", "absent"), "0");
    EXPECT_FALSE(KeyValueStore::Current().HasKey("LevelIndex"));
    ASSERT_TRUE(gm->mainCam);
    EXPECT_EQ(gm->mainCam->Object().Name(), "Main Camera");

    SceneObject* panel = Find("TransitionPanel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->ActiveInHierarchy());
    EXPECT_EQ(PanelAlpha(*panel), 1.0f) << "the new scene starts covered";
    world.Step(kFrame);
    EXPECT_TRUE(panel->ActiveInHierarchy());
    EXPECT_GT(PanelAlpha(*panel), 0.9f);
    EXPECT_LT(PanelAlpha(*panel), 1.0f) << "and starts fading at once";
    world.StepFrames(Frames(0.5) - 2);
    EXPECT_TRUE(panel->ActiveInHierarchy());
    world.StepFrames(2);
    EXPECT_FALSE(panel->ActiveInHierarchy()) << "hidden once 0.5 s have passed";
    EXPECT_EQ(PanelAlpha(*panel), 0.0f);

    for (const char* hidden : {"WinScreen", "LoseScreen", "LoadingGroup", "DebugCorner"}) {
        ASSERT_TRUE(Find(hidden)) << hidden;
        EXPECT_FALSE(Find(hidden)->ActiveSelf()) << hidden;
    }
    // The adaptive quality took over the frame rate and switched the camera's depth texture on.
    EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
    EXPECT_EQ(engine::QualitySettings::VSyncCount(), 0);
    EXPECT_TRUE(engine::CameraDepth::RendersDepth(*gm->mainCam));
    EXPECT_FALSE(HasErrors()) << LogText();
}

TEST_F(GameSceneTest, StartScreenControlsAnswerThePointer) {
    GameManager* gm = LoadGame();
    ASSERT_TRUE(gm) << LogText();
    world.StepSeconds(0.6);

    // The start press comes last: it hides the start screen. Its two frames and the squash are
    // waited here so the rocking below is sampled at the same moment.
    world.StepFrames(2);
    world.StepSeconds(0.15);

    // The about line opens its own address, and only a tap on the link does.
    SceneObject* about = Find("About");
    ASSERT_TRUE(about);
    const engine::TextLabel* label = about->GetComponent<engine::TextLabel>();
    ASSERT_EQ(label->Links().size(), 1u);
    const engine::TextLink& link = label->Links()[0];
    Tap(world, label->CharacterRect(0).Center());
    EXPECT_TRUE(engine::OpenedUrls().empty());
    Tap(world, label->CharacterRect(link.firstCharacter + link.characterCount / 2).Center());
    EXPECT_EQ(engine::OpenedUrls(), std::vector<std::string>{link.id});
    EXPECT_EQ(link.id.rfind("https://", 0), 0u) << link.id;

    // The start control rocks: its first swing, one second in, tilts it to the negative side.
    world.StepSeconds(0.4);
    SceneObject* rocking = Find("StartControl");
    ASSERT_TRUE(rocking);
    float tilt = rocking->Node().LocalEulerAngles().z;
    if (tilt > 180) tilt -= 360;
    EXPECT_LT(tilt, -0.5f);
    EXPECT_GE(tilt, -4.0f);

    // Switched on by scene data (or here), the debug corner shows the frame rate.
    SceneObject* debug = Find("DebugCorner");
    ASSERT_TRUE(debug);
    debug->SetActive(true);
    world.StepFrames(2);
    EXPECT_EQ(TextOf(Find("FPS")), Vellicor::FPSCounter::Format(world.GetClock().unscaledDeltaTime));

    // The press on PLAY starts the level and takes the start screen away, before the finger lifts.
    SceneObject* start = Find("StartButton");
    ASSERT_TRUE(start);
    SceneObject* startScreen = Find("StartScreen");
    ASSERT_TRUE(startScreen);
    world.GetInput().PressPointer(CentreOf(*start));
    world.Step(kFrame);
    EXPECT_TRUE(gm->levelStarted);
    EXPECT_FALSE(startScreen->ActiveSelf());
    world.StepSeconds(0.5);
    world.GetInput().ReleasePointer();
    world.StepSeconds(0.15);
    ASSERT_EQ(engine::Analytics::Events().size(), 1u);
    EXPECT_EQ(engine::Analytics::Events()[0], (engine::AnalyticsEvent{engine::Analytics::kLevelStarted, 0}));
    EXPECT_FALSE(HasErrors()) << LogText();
}

// A tap anywhere on the start screen starts the level as PLAY does: the tank rolls on any first
// press, so the start screen must not stay up and the start must still be reported.
TEST_F(GameSceneTest, ATapAwayFromPlayStartsTheLevelToo) {
    GameManager* gm = LoadGame();
    ASSERT_TRUE(gm) << LogText();
    world.StepSeconds(0.6);
    Tap(world, engine::Vec2(540, 1500));
    world.StepSeconds(0.3);
    EXPECT_TRUE(gm->levelStarted);
    SceneObject* startScreen = Find("StartScreen");
    ASSERT_TRUE(startScreen);
    EXPECT_FALSE(startScreen->ActiveSelf());
    ASSERT_EQ(engine::Analytics::Events().size(), 1u);
    EXPECT_EQ(engine::Analytics::Events()[0], (engine::AnalyticsEvent{engine::Analytics::kLevelStarted, 0}));
    EXPECT_FALSE(HasErrors()) << LogText();
}

// The scene opens behind a fading panel; a press in that half second is the start press all the
// same: it clears the start screen like any later one, on the press, while the finger stays down
// (to aim) as long as it likes.
TEST_F(GameSceneTest, APressDuringTheOpeningTransitionClearsTheStartScreenAtOnce) {
    GameManager* gm = LoadGame();
    ASSERT_TRUE(gm) << LogText();
    SceneObject* panel = Find("TransitionPanel");
    ASSERT_TRUE(panel);
    world.StepSeconds(0.2);
    ASSERT_TRUE(panel->ActiveInHierarchy()) << "the press must land while the panel still fades";
    world.GetInput().PressPointer(engine::Vec2(540, 1200));
    world.Step(kFrame);
    EXPECT_TRUE(gm->levelStarted);
    SceneObject* startScreen = Find("StartScreen");
    ASSERT_TRUE(startScreen);
    EXPECT_FALSE(startScreen->ActiveSelf());
    world.StepSeconds(3.0);
    world.GetInput().ReleasePointer();
    world.StepSeconds(0.3);
    EXPECT_FALSE(startScreen->ActiveSelf());
    ASSERT_EQ(engine::Analytics::Events().size(), 1u) << "one start";
    EXPECT_FALSE(HasErrors()) << LogText();
}

struct EndCase {
    const char* name;
    bool win;
    const char* screen;
    const char* button;
    const char* header;
    const char* storedCoins;  // after the button: the win adds the multiplier bonus
    int storedLevelIndex;     // -1: never written
    int nextLevelIndex;       // of the next run
    const char* outcome;      // what the next process reports
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class GameSceneEndTest : public GameSceneTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(GameSceneEndTest, EndScreenButtonReloadsAndTheNextRunContinues) {
    const EndCase& c = GetParam();
    GameManager* gm = LoadGame();
    ASSERT_TRUE(gm) << LogText();
    world.StepSeconds(0.6);

    // Earnings as a level pays them, and the multiplier a runner's finish sets.
    Vellicor::CurrencyManager* wallet = gm->coinManager.Get();
    ASSERT_TRUE(wallet);
    wallet->UpdateCurrency(120, true, false);
    wallet->multiplier = 2;
    if (c.win)
        gm->LevelComplete();
    else
        gm->LevelFailed();

    SceneObject* screen = Find(c.screen);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->ActiveInHierarchy());
    EXPECT_EQ(TextOf(FindIn(*screen, "Header")), c.header);
    EXPECT_EQ(TextOf(FindIn(*screen, "Earnings")), "+240 <sprite=0>");
    SceneObject* button = Find(c.button);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Node().LocalScale().x, 0.0f) << "the button grows in last";
    world.StepSeconds(2.0);
    EXPECT_NEAR(button->Node().LocalScale().x, 1.0f, 1e-4f);
    EXPECT_NEAR(FindIn(*screen, "Banner")->GetComponent<engine::RectNode>()->AnchoredPosition().x, 0.0f,
                1e-3f);

    const engine::Ref<SceneObject> oldPanel(Find("TransitionPanel"));
    const engine::Ref<SceneObject> loadingGroup(Find("LoadingGroup"));
    const engine::Ref<SceneObject> loadingText(Find("ProgressText"));
    const engine::Ref<Vellicor::CurrencyManager> oldWallet(wallet);
    SceneObject* coinLayer = Find("CoinLayer");
    ASSERT_TRUE(oldPanel && loadingGroup && loadingText && coinLayer);
    Vellicor::SceneLoader* loader = Vellicor::SceneLoader::Instance.Get();
    ASSERT_TRUE(loader);

    Tap(world, CentreOf(*button));
    world.StepSeconds(0.15);
    EXPECT_TRUE(gm->IsReloadPending()) << "the button reached the game manager";
    const size_t flying = coinLayer->GetComponentsInChildren<Vellicor::Move2DObjectToUI>().size();
    EXPECT_EQ(flying, c.win ? 20u : 0u) << "a bonus of 120 flies as 20 coins";

    // Until the new scene's manager is up: watch the cover, the loader and the wallet.
    bool covered = false, loaderShown = false, loaderFull = false;
    int64_t lastOwned = -1;
    GameManager* next = nullptr;
    for (int i = 0; i < 5000 && !next; ++i) {
        world.Step(kFrame);
        if (oldPanel && oldPanel->ActiveInHierarchy() && PanelAlpha(*oldPanel) == 1.0f) covered = true;
        if (loadingGroup->ActiveSelf()) {
            loaderShown = true;
            if (TextOf(loadingText.Get()) == "Loading 100%") loaderFull = true;
            EXPECT_TRUE(covered) << "the loader comes once the screen is covered";
        }
        if (oldWallet) lastOwned = oldWallet->currencyOwned;
        if (GameManager* now = GameManager::Instance.Get(); now && now != gm) next = now;
        if (loader->IsLoading()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(next) << "the scene was not reloaded\n" << LogText();
    EXPECT_TRUE(covered);
    EXPECT_TRUE(loaderShown);
    EXPECT_TRUE(loaderFull);
    EXPECT_EQ(lastOwned, c.win ? 240 : 120) << "every bonus coin landed before the reload";
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);

    KeyValueStore& store = KeyValueStore::Current();
    EXPECT_EQ(store.GetString("CoinsOwned", "absent"), c.storedCoins);
    EXPECT_EQ(store.GetInt("LevelIndex", -1), c.storedLevelIndex);
    ASSERT_TRUE(next->levelManager);
    EXPECT_EQ(next->levelManager->Object().Name(), FixtureStage(c.nextLevelIndex));
    EXPECT_EQ(next->getLevelIndex(), c.nextLevelIndex);
    EXPECT_EQ(TextOf(Find("CoinCount")), c.storedCoins) << "the new wallet read the stored coins";
    EXPECT_EQ(TextOf(Find("CurrentLevel")), std::to_string(c.nextLevelIndex + 1));

    SceneObject* newPanel = Find("TransitionPanel");
    ASSERT_TRUE(newPanel);
    EXPECT_TRUE(newPanel->ActiveInHierarchy());
    EXPECT_GT(PanelAlpha(*newPanel), 0.9f) << "the new scene opens covered";
    world.StepSeconds(0.55);
    EXPECT_FALSE(newPanel->ActiveInHierarchy());
    EXPECT_FALSE(loadingGroup->ActiveSelf());
    EXPECT_EQ(Vellicor::SceneLoader::Instance.Get(), loader) << "the first loader serves on";
    EXPECT_EQ(world.FindComponents<Vellicor::SceneLoader>(true).size(), 1u);
    EXPECT_FALSE(HasErrors()) << LogText();

    // A second process on the same store continues from there.
    CloseStore();
    const ProgramRun run = RunProgram({"--content", E2EContent().string(), "--store", storeFile_.string(),
                                       "--seconds", "2", "--headless", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("outcome: level ") + c.outcome + " still playing; earned 0; wallet " +
                           c.storedCoins + "; ran 2.00 s\n")
        << run.err;
    EXPECT_EQ(run.err, "");
    // The wallet writes back what it read: the same coins.
    KeyValueStore after = KeyValueStore::OpenFile(storeFile_);
    EXPECT_EQ(after.GetString("CoinsOwned", "absent"), c.storedCoins);
    EXPECT_EQ(after.GetInt("LevelIndex", -1), c.storedLevelIndex);
}

INSTANTIATE_TEST_SUITE_P(Screens, GameSceneEndTest,
                         ::testing::Values(EndCase{"Win", true, "WinScreen", "NextButton",
                                                   "LEVEL 1\nCOMPLETED", "240", 1, 1, "2"},
                                           EndCase{"Loss", false, "LoseScreen", "RetryButton",
                                                   "LEVEL 1\nFAILED", "120", -1, 0, "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same play gives the same frames, coins and levels every time, through several scene
// reloads, however the loading thread is scheduled: some runs dawdle between frames, some race.
TEST_F(GameSceneTest, RunsThroughReloadsRepeatFrameForFrame) {
    std::vector<std::vector<int64_t>> runs;
    for (int run = 0; run < 20; ++run) {
        CloseStore();
        fs::remove(storeFile_);
        KeyValueStore::SetCurrent(KeyValueStore::OpenFile(storeFile_));
        engine::Analytics::Clear();
        engine::Random::Reset();
        World w;
        ASSERT_TRUE(engine::Scenes::Of(w).LoadScene(0));
        std::vector<int64_t> seen;
        // What a reload must give back: the same objects, tweens, routines and bodies each time,
        // and a wallet whose coins are those shown and stored.
        std::vector<std::vector<size_t>> counts;
        auto settle = [&] {
            w.StepSeconds(0.5);
            counts.push_back({static_cast<size_t>(GameManager::Instance->getLevelIndex()), w.ObjectCount(),
                              static_cast<size_t>(engine::TweenManager::Of(w).ActiveCount()),
                              w.RoutineCount(),
                              static_cast<size_t>(w.System<engine::PhysicsWorld>().BodyCount())});
            const Vellicor::CurrencyManager* wallet = GameManager::Instance->coinManager.Get();
            EXPECT_EQ(KeyValueStore::Current().GetString("CoinsOwned"),
                      std::to_string(wallet->currencyOwned));
            EXPECT_EQ(TextOf(w.FindByName("CoinCount", true)), std::to_string(wallet->currencyOwned));
        };
        // Win, lose, win: three reloads through the end screens' buttons.
        for (bool win : {true, false, true}) {
            GameManager* gm = GameManager::Instance.Get();
            ASSERT_TRUE(gm);
            settle();
            gm->coinManager->UpdateCurrency(30, true, false);
            win ? gm->LevelComplete() : gm->LevelFailed();
            w.StepSeconds(2.5);
            SceneObject* button = w.FindByName(win ? "NextButton" : "RetryButton", true);
            ASSERT_TRUE(button);
            Tap(w, CentreOf(*button));
            GameManager* next = nullptr;
            for (int i = 0; i < 2000 && !next; ++i) {
                if (run % 3 == 1) std::this_thread::sleep_for(std::chrono::microseconds(300));
                w.Step(kFrame);
                if (GameManager* now = GameManager::Instance.Get(); now && now != gm) next = now;
            }
            ASSERT_TRUE(next) << LogText();
            seen.push_back(w.GetClock().frameCount);
            seen.push_back(next->getLevelIndex());
            seen.push_back(next->coinManager->currencyOwned);
        }
        settle();
        // The same level again (the retry) comes back with the same counts.
        for (size_t i = 1; i < counts.size(); ++i)
            for (size_t k = 0; k < i; ++k)
                if (counts[i][0] == counts[k][0]) {
                    EXPECT_EQ(counts[i], counts[k])
                        << "level, objects, tweens, routines, bodies after reload " << i;
                }
        for (const auto& c : counts)
            seen.insert(seen.end(), c.begin(), c.end());
        runs.push_back(seen);
    }
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], runs[0]) << "run " << i;
    // 30 coins a level, kept through the retry too; the win moves on, the loss replays.
    EXPECT_EQ(runs[0][1], 1);
    EXPECT_EQ(runs[0][2], 30);
    EXPECT_EQ(runs[0][4], 1);
    EXPECT_EQ(runs[0][5], 60);
    EXPECT_EQ(runs[0][7], 2);
    EXPECT_EQ(runs[0][8], 90);
}

// The shipped content, played by the program: the debug log on stderr, the outcome on stdout.
// The window steps the game by the same fixed amount as a headless run, so what was played in
// it replays headless to the same outcome on the same frame. The window here is SDL's offscreen
// one; the window's own events reach the input through the same calls (see WindowTest).
TEST(GameProgram, AWindowSessionRecordedReplaysHeadlessToTheSameOutcome) {
    const fs::path taps = ScratchDir() / "window-taps.json";
    std::ofstream(taps) << R"([{"t": 1.0, "press": [540, 520]}, {"t": 1.1, "release": true},
        {"t": 1.4, "press": [540, 900]}, {"t": 1.5, "move": [700, 1000], "duration": 0.3},
        {"t": 2.0, "release": true}])";
    const fs::path recorded = ScratchDir() / "window-session.json";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const ProgramRun window =
        RunProgram({"--window", "--memory-store", "--quiet", "--level", "1", "--seconds", "2.5", "--input",
                    taps.string(), "--record", recorded.string()});
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(window.status, 0) << window.err;
    EXPECT_NE(Vellicor::testing::ReadFile(recorded).find("press"), std::string::npos);
    const ProgramRun replay = RunProgram({"--headless", "--memory-store", "--quiet", "--level", "1",
                                          "--seconds", "2.5", "--input", recorded.string()});
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_NE(window.out.find("outcome: level 1"), std::string::npos) << window.out;
    EXPECT_EQ(replay.out, window.out);
}

// A timeline carries the screen it was played on: replayed headless on another size it is
// refused (it would go another way), on its own size it replays to the same outcome.
TEST(GameProgram, ATimelineReplaysOnlyOnTheScreenItWasRecordedOn) {
    const fs::path recorded = ScratchDir() / "small-screen.json";
    const ProgramRun original =
        RunProgram({"--headless", "--memory-store", "--quiet", "--level", "3", "--bot", "--size", "540x960",
                    "--seconds", "4", "--record", recorded.string()});
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_NE(Vellicor::testing::ReadFile(recorded).find("\"screen\": [540, 960]"), std::string::npos);

    const ProgramRun elsewhere = RunProgram({"--headless", "--memory-store", "--quiet", "--level", "3",
                                             "--seconds", "4", "--input", recorded.string()});
    EXPECT_EQ(elsewhere.status, 2);
    EXPECT_NE(elsewhere.err.find("was recorded on a 540x960 screen, this run's is 1080x1920: replay it with "
                                 "--size 540x960"),
              std::string::npos)
        << elsewhere.err;
    EXPECT_EQ(elsewhere.out, "");

    const ProgramRun same = RunProgram({"--headless", "--memory-store", "--quiet", "--level", "3", "--size",
                                        "540x960", "--seconds", "4", "--input", recorded.string()});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, original.out);
}

TEST(GameProgram, RunsTheGameSceneAndPrintsItsLog) {
    const fs::path storeFile = ScratchDir() / "program.db";
    {
        // A wallet the program cannot read: it says so in its log and plays on.
        KeyValueStore store = KeyValueStore::OpenFile(storeFile);
        store.SetString("CoinsOwned", "many");
    }
    const ProgramRun run = RunProgram({"--store", storeFile.string(), "--seconds", "2", "--headless"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "outcome: level 1 still playing; earned 0; wallet 0; ran 2.00 s\n");
    EXPECT_NE(run.err.find("error: CurrencyManager: \"CoinsOwned\" in " + storeFile.string() +
                           " holds \"many\", which is not a whole number"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(KeyValueStore::OpenFile(storeFile).GetString("CoinsOwned", "absent"), "0");
    // Nothing touched the screen: the run says so, and how to watch the bot instead.
    EXPECT_NE(run.err.find("nobody played"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("scripts/play --bot --screenshot-at"), std::string::npos) << run.err;

    const ProgramRun bot = RunProgram({"--memory-store", "--seconds", "2", "--headless", "--bot"});
    EXPECT_EQ(bot.status, 0) << bot.err;
    EXPECT_EQ(bot.err.find("nobody played"), std::string::npos) << "the bot played: " << bot.err;
}

// --level plays that level whatever the store says, and leaves the stored level alone.
TEST(GameProgram, LevelOptionPlaysThatLevelAndKeepsTheStoredProgress) {
    const fs::path storeFile = ScratchDir() / "level-option.db";
    {
        KeyValueStore store = KeyValueStore::OpenFile(storeFile);
        store.SetInt("LevelIndex", 0);
        store.SetString("CoinsOwned", "450");
    }
    const ProgramRun run = RunProgram({"--content", E2EContent().string(), "--store", storeFile.string(),
                                       "--level", "2", "--seconds", "1", "--headless"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "outcome: level 2 still playing; earned 0; wallet 450; ran 1.00 s\n") << run.err;
    EXPECT_EQ(KeyValueStore::OpenFile(storeFile).GetInt("LevelIndex", -1), 0);

    const ProgramRun missing = RunProgram({"--content", E2EContent().string(), "--memory-store", "--level",
                                           "7", "--seconds", "1", "--headless"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("Levels/Level_7.json"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("vellicor: level 7 could not be placed"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "outcome: level 7 could not be placed; ran 0.00 s\n");
}

// Failures are never reported as success: a level the store points at that cannot be placed,
// a screenshot that cannot be written; and --quiet hides the debug log, not the errors.
TEST(GameProgram, FailuresTellTheTruthInTheExitStatusAndOnStandardError) {
    const fs::path broken = ScratchDir() / "broken-level-content";
    fs::remove_all(broken);
    fs::copy(E2EContent(), broken, fs::copy_options::recursive);
    std::ofstream(broken / "Levels" / "Level_1.json", std::ios::trunc) << "{\"type\": ";
    const fs::path storeFile = ScratchDir() / "missing-level.db";
    {
        KeyValueStore store = KeyValueStore::OpenFile(storeFile);
        store.SetInt("LevelIndex", 0);
    }
    const ProgramRun stored = RunProgram({"--content", broken.string(), "--store", storeFile.string(),
                                          "--seconds", "1", "--headless", "--quiet"});
    EXPECT_EQ(stored.status, 3);
    EXPECT_EQ(stored.out, "outcome: level 1 could not be placed; ran 0.00 s\n");
    EXPECT_NE(stored.err.find("error: Levels/Level_1.json: malformed JSON at line 1"), std::string::npos)
        << stored.err;
    EXPECT_NE(stored.err.find("vellicor: level 1 could not be placed"), std::string::npos) << stored.err;
    EXPECT_EQ(KeyValueStore::OpenFile(storeFile).GetInt("LevelIndex", -1), 0);

    const ProgramRun shot =
        RunProgram({"--content", E2EContent().string(), "--memory-store", "--seconds", "0.1", "--headless",
                    "--quiet", "--screenshot", "/nonexistent-folder/shot.png"});
    EXPECT_EQ(shot.status, 1) << shot.err;
    EXPECT_NE(shot.err.find("/nonexistent-folder/shot.png"), std::string::npos) << shot.err;

    const fs::path timeline = ScratchDir() / "bad-timeline.json";
    std::ofstream(timeline) << R"([{"t": 0, "press": [1, 2], "release": true}])";
    const ProgramRun input =
        RunProgram({"--memory-store", "--headless", "--quiet", "--input", timeline.string()});
    EXPECT_EQ(input.status, 2);
    EXPECT_NE(input.err.find("bad-timeline.json: /0: an event is one of press, move, release, key or screen"),
              std::string::npos)
        << input.err;
    const ProgramRun device = RunProgram({"--memory-store", "--headless", "--input", "/dev/zero"});
    EXPECT_EQ(device.status, 2);
    EXPECT_NE(device.err.find("/dev/zero: not a regular file"), std::string::npos) << device.err;

    // The outcome line is what a script reads: losing it is a failure too.
    const ProgramRun lost = RunProgram(
        {"--content", E2EContent().string(), "--memory-store", "--seconds", "0.1", "--headless", "--quiet"},
        "/dev/full");
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.err.find("vellicor: error: standard output could not be written: No space left on device"),
              std::string::npos)
        << lost.err;
}

// The program and each of its commands describe their own options; none of these plays.
TEST(GameProgram, HelpAndVersionAnswerWithoutPlaying) {
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> shown;
    };
    const std::vector<Case> cases{
        {{"--help"},
         {"Usage: vellicor", "--screenshot-at S FILE", "--bot-tap-interval", "check", "Exit status:"}},
        {{"-h"}, {"Usage: vellicor"}},
        {{"check", "--help"}, {"Usage: vellicor check", "PATH", "--content DIR"}},
        {{"fields", "--help"}, {"Usage: vellicor fields", "TYPE"}},
        {{"--version"}, {"vellicor "}},
    };
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << run.err;
        for (const char* text : c.shown)
            EXPECT_NE(run.out.find(text), std::string::npos) << c.args[0] << " shows no " << text << ":\n"
                                                             << run.out;
        // The help's own example of an outcome line is indented; a run's is not.
        EXPECT_EQ(("\n" + run.out).find("\noutcome:"), std::string::npos) << run.out;
    }
    // A command's help lists only its own options.
    EXPECT_EQ(RunProgram({"fields", "--help"}).out.find("--screenshot"), std::string::npos);
}

struct BadArguments {
    std::vector<std::string> args;
    int status;
    const char* message;
};

void PrintTo(const BadArguments& c, std::ostream* os) {
    for (const std::string& a : c.args)
        *os << a << ' ';
}

class GameProgramArgs : public ::testing::TestWithParam<BadArguments> {};

TEST_P(GameProgramArgs, FailWithAClearMessage) {
    const BadArguments& c = GetParam();
    std::vector<std::string> args{"--memory-store", "--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("outcome:"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameProgramArgs,
    ::testing::Values(
        BadArguments{{"--scene", "9"}, 1, "vellicor: there is no scene with build index 9"},
        BadArguments{
            {"--scene", "first"}, 2, "vellicor: --scene needs a build index (0 or more), not \"first\""},
        BadArguments{{"--level", "0"}, 2, "vellicor: --level needs a level number (1 or more), not \"0\""},
        BadArguments{{"--scene", "1", "--level", "2"},
                     1,
                     "vellicor: --level: scene 1 (Scenes/Demo) has no game manager"},
        BadArguments{{"--fps", "0"}, 2, "vellicor: --fps needs a whole number from 1 to 1000, not \"0\""},
        BadArguments{{"--seconds"}, 2, "vellicor: --seconds needs a value"},
        BadArguments{{"--frobnicate"}, 2, "vellicor: unknown argument \"--frobnicate\""},
        BadArguments{{"--content", "/nonexistent/vellicor"},
                     2,
                     "vellicor: content folder /nonexistent/vellicor does not exist"},
        BadArguments{{"--content", VELLICOR_CONTENT_DIR "/scenes.json"},
                     2,
                     "vellicor: content folder " VELLICOR_CONTENT_DIR "/scenes.json is not a folder"},
        // Every file written is checked through its close: a full device is a failure.
        BadArguments{{"--seconds", "0.1", "--screenshot", "/nonexistent/vellicor/shot.png"},
                     1,
                     "vellicor: cannot write /nonexistent/vellicor/shot.png: No such file or directory"},
        BadArguments{{"--seconds", "0.1", "--screenshot", "/dev/full"},
                     1,
                     "vellicor: cannot write /dev/full: the disk is full"},
        BadArguments{{"--seconds", "0.1", "--audio-out", "/dev/full"},
                     1,
                     "vellicor: the sound was not written: cannot write /dev/full: the disk is full"},
        BadArguments{
            {"--seconds", "0.1", "--record", "/dev/full"},
            1,
            "vellicor: the input timeline was not recorded: cannot write /dev/full: the disk is full"},
        // A picture whose time never came is not taken silently, --quiet or not.
        BadArguments{{"--seconds", "0.1", "--quiet", "--screenshot-at", "5", "late.png"},
                     1,
                     "vellicor: error: screenshot late.png at 5 s was not taken: the run ended at 0.10 s"},
        BadArguments{{"--screenshot-at", "0.5"}, 2, "vellicor: --screenshot-at SECONDS needs a value"},
        BadArguments{{"--screenshot-at", "-1", "shot.png"},
                     2,
                     "vellicor: --screenshot-at needs seconds (0 or more) and a file, not \"-1\""},
        BadArguments{{"--size", "540x"}, 2, "vellicor: --size needs WIDTHxHEIGHT in pixels, not \"540x\""},
        BadArguments{{"--window"}, 2, "vellicor: --headless and --window exclude each other"},
        BadArguments{{"--store", "a.db"}, 2, "vellicor: --store and --memory-store exclude each other"},
        BadArguments{{"fields", "Camera", "Image"}, 2, "vellicor: fields takes one type name at most"},
        BadArguments{{"check", "--bot"}, 2, "vellicor: unknown argument \"--bot\""}));

}  // namespace
