#pragma once
// Shared by the game flow tests: access to the components' serialised settings, the shared
// world with the fixture levels, and the game scene built in code.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/Scenes.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/core/LevelManager.h"
#include "game/core/LevelProgressBar.h"
#include "game/core/SceneLoader.h"
#include "game/core/TransitionManager.h"
#include "game/economy/CurrencyManager.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {

// The settings scene data would give; tests build their scenes in code.
struct CoreTestAccess {
    static int& TestLevel(GameManager& g) { return g._testLevel; }
    static int& LevelIndex(GameManager& g) { return g._levelIndex; }
    static int& MaxLevels(GameManager& g) { return g._maxLevels; }
    static engine::Vec3& TargetGravity(GameManager& g) { return g._targetGravity; }
    static void Wire(GameManager& g, TransitionManager* transition, LevelEndScreenBase* win,
                     LevelEndScreenBase* lose) {
        g._transitionManager = transition;
        g._winScreen = win;
        g._loseScreen = lose;
    }

    static void Wire(TransitionManager& t, TransitionManager::TransitionType type, engine::SceneObject* panel,
                     engine::Image* image) {
        t._type = type;
        t._transitionPanel = panel;
        t._transitionImage = image;
    }

    static void Wire(LevelProgressBar& b, engine::Slider* slider, engine::TextLabel* current,
                     engine::TextLabel* next, std::string prefix) {
        b._progressSlider = slider;
        b._currentLevelNumber = current;
        b._nextLevelNumber = next;
        b._levelNumberPrefix = std::move(prefix);
    }

    struct LoaderParts {
        bool showProgress = false;
        engine::SceneObject* group = nullptr;
        engine::SceneObject* circle = nullptr;
        engine::SceneNode* spinner = nullptr;
        engine::SceneObject* bar = nullptr;
        engine::Image* fill = nullptr;
        engine::TextLabel* text = nullptr;
    };
    static void Wire(SceneLoader& l, const LoaderParts& p) {
        l._showProgress = p.showProgress;
        l._loadingGroup = p.group;
        l._loadingCircle = p.circle;
        l._progressCircle = p.spinner;
        l._loadingBar = p.bar;
        l._progressBar = p.fill;
        l._progressText = p.text;
    }
};

namespace coretest {

inline constexpr float kFrame = 1.0f / 60.0f;

// Frames of 1/60 s for a span of game time at time scale 1.
inline int FramesIn(double seconds) {
    return static_cast<int>(seconds * 60.0 + 0.5);
}

// An end screen that remembers what it was asked to show.
class RecordingScreen : public LevelEndScreenBase {
  public:
    void ShowEndScreen(int levelNumber, double coinsEarned) override {
        LevelEndScreenBase::ShowEndScreen(levelNumber, coinsEarned);
        shown.emplace_back(levelNumber, coinsEarned);
    }
    std::vector<std::pair<int, double>> shown;
};

// A loader whose background load the test drives: each BeginLoad hands out a fresh operation.
class ScriptedLoader : public SceneLoader {
  public:
    std::vector<int> requested;
    std::shared_ptr<engine::AsyncLoad> operation;

  protected:
    std::shared_ptr<engine::AsyncLoad> BeginLoad(int sceneIndex) override {
        requested.push_back(sceneIndex);
        operation = std::make_shared<engine::AsyncLoad>();
        operation->buildIndex = sceneIndex;
        return operation;
    }
};

// A level's own main camera (the tank's), made when the level wakes.
class MainCameraHere : public engine::Behaviour {
    ENGINE_COMPONENT(MainCameraHere, "CoreTest::MainCameraHere")
  public:
    float fieldOfView = 60;
    void Fields(engine::FieldVisitor& v) override { v("fieldOfView", fieldOfView); }
    void Awake() override {
        Object().SetTag(engine::Camera::kMainTag);
        Object().AddComponent<engine::Camera>().SetFieldOfView(fieldOfView);
    }
};

inline void RegisterTypes() {
    engine::RegisterEngineComponents();
    RegisterGameComponents();
    engine::ComponentRegistry::Register<MainCameraHere>();
}

inline std::string FixtureRoot() {
    return std::string(VELLICOR_FIXTURES_DIR) + "/levels";
}

// The shared world, with the fixture levels as content and the test components registered.
class CoreTest : public testing::TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        RegisterTypes();
        UseContent(FixtureRoot());
        GameManager::PlaySessionLevel(0);
    }
    void TearDown() override {
        GameManager::PlaySessionLevel(0);
        TestWorld::TearDown();
    }
};

// An object that stays inactive until its components are configured, so Awake sees the settings.
template <class T>
T& AddDormant(engine::World& world, const std::string& name, engine::SceneNode* parent = nullptr) {
    engine::SceneObject& o = world.CreateObject(name, parent);
    o.SetActive(false);
    return o.AddComponent<T>();
}

struct GameSetup {
    int testLevel = GameManager::kPlayStoredLevel;
    int levelIndex = 0;
    int maxLevels = 5;
    bool sceneCamera = true;
    float fieldOfView = 60;
    TransitionManager::TransitionType transition = TransitionManager::TransitionType::Fade;
};

// The game scene: main camera, transition panel, progress bar, win and lose screens, wallet,
// loader and, last, the game manager, which wakes with everything in place.
struct GameScene {
    engine::Camera* camera = nullptr;
    TransitionManager* transition = nullptr;
    engine::SceneObject* panel = nullptr;
    engine::Image* panelImage = nullptr;
    LevelProgressBar* bar = nullptr;
    engine::Slider* slider = nullptr;
    engine::TextLabel* currentLabel = nullptr;
    engine::TextLabel* nextLabel = nullptr;
    RecordingScreen* win = nullptr;
    RecordingScreen* lose = nullptr;
    CurrencyManager* wallet = nullptr;
    ScriptedLoader* loader = nullptr;
    GameManager* manager = nullptr;
};

inline constexpr const char* kWalletJson = R"({"root": {
    "name": "Wallet",
    "components": [{"type": "Vellicor::CurrencyManager", "fields": {
        "_currencyTarget": {"ref": "target"},
        "_2DObjectParent": {"ref": "coins"},
        "_currency2DTemplate": {"asset": "Templates/Coin2D"}}}],
    "children": [{"id": "target", "name": "Target", "node": {"position": [300, 900, 0]}},
                 {"id": "coins", "name": "Coins"}]}})";

inline GameScene BuildGameScene(engine::World& world, const GameSetup& setup = {}) {
    world.BeginScene("Game", 0);
    GameScene s;
    if (setup.sceneCamera) {
        engine::SceneObject& cam = world.CreateObject("Main Camera");
        cam.SetTag(engine::Camera::kMainTag);
        s.camera = &cam.AddComponent<engine::Camera>();
        s.camera->SetFieldOfView(setup.fieldOfView);
    }

    s.transition = &world.CreateObject("Transition").AddComponent<TransitionManager>();
    s.panel = &world.CreateObject("Panel", &s.transition->Node());
    s.panelImage = &s.panel->AddComponent<engine::Image>();  // opaque: covers the new scene
    CoreTestAccess::Wire(*s.transition, setup.transition, s.panel, s.panelImage);

    s.bar = &world.CreateObject("Progress").AddComponent<LevelProgressBar>();
    s.slider = &world.CreateObject("Slider", &s.bar->Node()).AddComponent<engine::Slider>();
    s.currentLabel = &world.CreateObject("Current", &s.bar->Node()).AddComponent<engine::TextLabel>();
    s.nextLabel = &world.CreateObject("Next", &s.bar->Node()).AddComponent<engine::TextLabel>();
    CoreTestAccess::Wire(*s.bar, s.slider, s.currentLabel, s.nextLabel, "Level ");

    s.win = &AddDormant<RecordingScreen>(world, "Win screen");
    s.win->isWinScreen = true;
    s.lose = &AddDormant<RecordingScreen>(world, "Lose screen");

    auto walletTemplate = engine::Template::FromText(kWalletJson, "wallet");
    EXPECT_TRUE(walletTemplate);
    if (walletTemplate)
        if (engine::SceneObject* w = world.Instantiate(*walletTemplate))
            s.wallet = w->GetComponent<CurrencyManager>();

    s.loader = &world.CreateObject("Loader").AddComponent<ScriptedLoader>();

    s.manager = &AddDormant<GameManager>(world, "Game manager");
    CoreTestAccess::TestLevel(*s.manager) = setup.testLevel;
    CoreTestAccess::LevelIndex(*s.manager) = setup.levelIndex;
    CoreTestAccess::MaxLevels(*s.manager) = setup.maxLevels;
    CoreTestAccess::Wire(*s.manager, s.transition, s.win, s.lose);
    s.manager->coinManager = s.wallet;
    s.manager->levelProgressBar = s.bar;
    s.manager->Object().SetActive(true);
    return s;
}

// The root of the placed level, found by its name prefix.
inline engine::SceneObject* PlacedLevel(engine::World& world) {
    for (engine::SceneObject* root : world.Roots())
        if (root->Name().rfind("Level ", 0) == 0) return root;
    return nullptr;
}

}  // namespace coretest
}  // namespace Vellicor
