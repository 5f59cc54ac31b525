/*
 * Carries one level from scene load to the next load. Awake applies the global settings, chooses a
 * level and builds it; StartGame marks play as begun, and LevelComplete or LevelFailed brings up
 * an end screen. The buttons then pass a one-time guard on their way to ReloadScene, and after a
 * win GrantSequence first pays out coins and moves the index on. The index counts from 0, level
 * numbers and asset names from 1. What must outlast the reload is kept in the key-value store or,
 * for a session level, in statics.
 */
#include "game/core/GameManager.h"

#include <cstdint>
#include <limits>
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/data/Scenes.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/services/Analytics.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "game/common/GameSounds.h"
#include "game/common/Utils.h"
#include "game/core/LevelData.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/core/LevelManager.h"
#include "game/core/LevelProgressBar.h"
#include "game/core/SceneLoader.h"
#include "game/core/TransitionManager.h"
#include "game/economy/CurrencyManager.h"

namespace Vellicor {

engine::Ref<GameManager> GameManager::Instance;
// -1 means no session level. Both statics survive a scene reload: this index moves on with each
// win, while the one asked for stays, so ChooseAndPlaceLevel can tell the requested level from
// those after it.
int GameManager::s_sessionIndex = -1;
int GameManager::s_sessionAsked = -1;

void GameManager::PlaySessionLevel(int number) {
    s_sessionIndex = number >= 1 && number <= kMaxLevelIndex ? number - 1 : -1;
    s_sessionAsked = s_sessionIndex;
}

namespace {

constexpr float kTransitionSeconds = 0.5f;
constexpr double kGrantSeconds = 1.2;
constexpr float kTallScreenRatio = 1.9f;
constexpr float kTallScreenExtraFov = 10.0f;
constexpr int kTargetFrameRate = 60;

}  // namespace

GameManager::GameManager() {
    RegisterInvokable("StartGame", [this] { StartGame(); });
    RegisterInvokable("NextButtonClicked", [this] { NextButtonClicked(); });
    RegisterInvokable("RetryButtonClicked", [this] { RetryButtonClicked(); });
    RegisterInvokable("ReloadTest", [this] { ReloadTest(); });
}

void GameManager::Fields(engine::FieldVisitor& v) {
    v("_testLevel", _testLevel);
    v("_levelIndex", _levelIndex);
    v("_maxLevels", _maxLevels);
    v("_transitionManager", _transitionManager);
    v("coinManager", coinManager);
    v("collectableTemplate", collectableTemplate);
    v("_targetGravity", _targetGravity);
    v("levelProgressBar", levelProgressBar);
    v("_winScreen", _winScreen);
    v("_loseScreen", _loseScreen);
}

void GameManager::Awake() {
    // Set before the level is built, so components waking inside it can already reach the manager.
    Instance = this;
    if (TransitionManager* transition = _transitionManager.Get())
        transition->StopTransition(kTransitionSeconds);
    else
        engine::Log::Error(MessagePrefix() + "no _transitionManager");
    ApplyGameSettings();
    ChooseAndPlaceLevel();
    // A level that brings its own main camera (the tank's) gets the camera settings now.
    if (!_cameraSettingsApplied) ApplyCameraSettings();
    // Sounds render once, here, not at their first play; the last level's music fades out.
    GameSounds::Preload();
    engine::Audio& audio = engine::Audio::Of(GetWorld());
    // Must come after the level is placed, because AdoptLevelCamera may have changed the main
    // camera.
    audio.SetListener(mainCam ? &mainCam->Object() : nullptr);
    GameSounds::ApplyMuted(GetWorld());
    GameSounds::StopMusic();
}

void GameManager::OnDestroy() {
    // Tweens of objects that outlive the scene go too, without completing.
    engine::TweenManager::Of(GetWorld()).KillAll(false);
}

void GameManager::ApplyGameSettings() {
    engine::Application::SetTargetFrameRate(kTargetFrameRate);
    ApplyCameraSettings();
    GetWorld().System<engine::PhysicsWorld>().SetGravity(_targetGravity);
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
}

// Must run once per camera, as the extra angle is added to what the camera has: 60 becomes 70, and
// a second run would make it 80.
void GameManager::ApplyCameraSettings() {
    mainCam = engine::Camera::Main(GetWorld());
    engine::Camera* camera = mainCam.Get();
    if (!camera) return;
    _cameraSettingsApplied = true;
    const float width = static_cast<float>(engine::Screen::Width());
    const float height = static_cast<float>(engine::Screen::Height());
    // A 1080 by 2400 screen has ratio 2.22 and is widened; 1080 by 1920, at 1.78, is not.
    if (width > 0 && height / width > kTallScreenRatio)
        camera->SetFieldOfView(camera->FieldOfView() + kTallScreenExtraFov);
    defaultFOV = camera->FieldOfView();
}

// Picks an index, turns it into an asset number, then builds that asset's template. A session
// level goes before `_testLevel`, and that before the stored index, but kNoLevel returns at once
// even in a session.
void GameManager::ChooseAndPlaceLevel() {
    if (_testLevel == kNoLevel) return;
    const std::string who = MessagePrefix();

    engine::KeyValueStore& store = engine::KeyValueStore::Current();
    const bool session = s_sessionIndex >= 0;
    int stored = session ? s_sessionIndex : store.GetInt(KEY_LEVEL_INDEX, 0);
    if (stored < 0 || stored > kMaxLevelIndex) {
        engine::Log::Error(who + "\"" + KEY_LEVEL_INDEX + "\" in " + store.Source() + " holds " +
                           std::to_string(stored) +
                           ", which is no level index; playing from the first level");
        // Corrected in memory only; this function does not write the store.
        stored = 0;
    }
    int mode = session ? kPlayStoredLevel : _testLevel;
    if (mode != kPlayStoredLevel && mode != kCreativeLevel && (mode < 1 || mode > kMaxLevelIndex)) {
        engine::Log::Warning(who + "_testLevel " + std::to_string(mode) +
                             " is neither a level number nor -1, -99 or -111; playing the stored level");
        mode = kPlayStoredLevel;
    }
    if (_maxLevels < 1)
        engine::Log::Warning(who + "_maxLevels is " + std::to_string(_maxLevels) +
                             "; there is no level to repeat");

    _levelIndex = mode == kPlayStoredLevel ? stored : mode - 1;
    int number = _levelIndex + 1;
    // With 20 levels, index 19 loads level 20, and index 20 gets a pick from 1 to 20 that is the
    // same each time. A session asked for level 25 loads 25 itself; after a win, index 25 is no
    // longer the one asked for and gets a pick.
    if (_levelIndex >= _maxLevels && !(session && _levelIndex == s_sessionAsked)) {
        // Wraps instead of overflowing for huge indices; the pick stays fixed per index.
        const int seed =
            static_cast<int>(static_cast<uint32_t>(_levelIndex) + static_cast<uint32_t>(kLevelSeedOffset));
        number = Utils::GetRandomNumberWithSeed(seed, 1, _maxLevels + 1);
    }
    const std::string path = std::string("Levels/Level_") +
                             (mode == kCreativeLevel ? std::string("Creative") : std::to_string(number));

    // A missing or broken asset is reported by the loader; the scene then has no level.
    const engine::Asset<LevelData> level = engine::Resources::Load<LevelData>(path);
    if (!level) return;
    const engine::Template* levelTemplate = level->levelTemplate.get();
    if (!levelTemplate) {
        engine::Log::Error(engine::Resources::FileName(path) + ": levelTemplate is not set; no level placed");
        return;
    }
    // The creative level has no number, and its index came from a negative mode value; 0 makes the
    // bar and the end screen receive 1.
    if (mode == kCreativeLevel) _levelIndex = 0;
    if (LevelProgressBar* bar = levelProgressBar.Get())
        bar->InitProgressBar(_levelIndex + 1);
    else
        engine::Log::Error(who + "no levelProgressBar");

    // Placed at the origin before it wakes, so its components see their final position.
    engine::SceneObject* root =
        GetWorld().Instantiate(*levelTemplate, engine::Vec3(0), levelTemplate->RootRotation(), nullptr);
    if (!root) {
        engine::Log::Error(engine::Resources::FileName(path) + ": its level template could not be built");
        return;
    }
    root->Node().SetPosition(engine::Vec3(0));
    root->Node().SetLocalScale(engine::Vec3(1));
    // Empty for a level without a LevelManager, which StartGame takes as the shooter kind when it
    // chooses the music.
    levelManager = root->GetComponent<LevelManager>();
    _levelPlaced = true;
    // The asset number in use, which can differ from `_levelIndex` + 1 once levels repeat; 0
    // stands for the creative level.
    _levelNumber = mode == kCreativeLevel ? 0 : number;
    AdoptLevelCamera(*root);
}

// A level that brings its own main camera (the tank's) takes the tag from the scene's camera, so
// exactly one camera is the main one, and gets the camera settings.
void GameManager::AdoptLevelCamera(engine::SceneObject& levelRoot) {
    engine::Camera* own = nullptr;
    for (engine::Camera* c : levelRoot.GetComponentsInChildren<engine::Camera>())
        if (c->Object().CompareTag(engine::Camera::kMainTag)) {
            // The first tagged camera found wins; the loop below takes the tag from the others, a
            // second one inside the level included.
            own = c;
            break;
        }
    if (!own) return;
    for (engine::Camera* c : GetWorld().FindComponents<engine::Camera>())
        if (c != own && c->Object().CompareTag(engine::Camera::kMainTag)) c->Object().SetTag("Untagged");
    ApplyCameraSettings();
}

void GameManager::StartGame() {
    engine::Analytics::LevelStarted(_levelIndex);
    levelStarted = true;
    // Music starts with play (a browser lets sound start only on a touch anyway).
    GameSounds::PlayMusic(levelManager ? MusicTrack::Runner : MusicTrack::Shooter);
}

void GameManager::LevelComplete() {
    engine::Analytics::LevelCompleted();
    ShowEndScreen(_winScreen, "_winScreen");
}

void GameManager::LevelFailed() {
    engine::Analytics::LevelFailed();
    ShowEndScreen(_loseScreen, "_loseScreen");
}

void GameManager::ShowEndScreen(const engine::Ref<LevelEndScreenBase>& screen, const char* field) {
    // The first outcome stands: a loss after a win, or a repeated call, opens no second screen.
    if (levelEnded) return;
    levelEnded = true;
    int64_t coins = 0;
    // With 40 earned and a multiplier of 3 the screen gets 120; without a wallet it gets 0.
    if (const CurrencyManager* wallet = coinManager.Get())
        coins = engine::SaturatingMul(wallet->multiplier, wallet->currencyEarnedThisLevel);
    if (LevelEndScreenBase* s = screen.Get())
        s->ShowEndScreen(_levelIndex + 1, static_cast<double>(coins));
    else
        engine::Log::Error(MessagePrefix() + "no " + field);
}

// A second press while the reload is on its way would reload twice and, for next, skip a level.
bool GameManager::BeginReload() {
    // Next, retry and test share this flag, so whichever comes first blocks the others.
    if (_reloadPending) return false;
    _reloadPending = true;
    return true;
}

void GameManager::NextButtonClicked() {
    if (!BeginReload()) return;
    StartRoutine(GrantSequence());
}

void GameManager::RetryButtonClicked() {
    if (BeginReload()) ReloadScene();
}

void GameManager::ReloadTest() {
    if (BeginReload()) ReloadScene();
}

engine::Routine GameManager::GrantSequence() {
    if (CurrencyManager* wallet = coinManager.Get()) {
        // Spawns only the part above what was earned: 40 at multiplier 3 gives 80, which with the
        // 40 makes the 120 shown on the end screen.
        const int64_t bonus = engine::SaturatingMul(wallet->currencyEarnedThisLevel,
                                                    static_cast<int64_t>(wallet->multiplier) - 1);
        wallet->SpawnCoins2D(engine::Vec3(0), bonus);
    }
    // The index advances only after this wait, so quitting during it leaves the stored level
    // unchanged.
    co_await engine::WaitSeconds(kGrantSeconds);
    ReloadGame(true);
}

void GameManager::ReloadGame(bool isSuccess) {
    if (isSuccess) {
        // The running index is saved, not the asset number, so it keeps growing past the last
        // level. A session advances in memory alone and leaves the stored progress as it was.
        _levelIndex += 1;
        if (s_sessionIndex >= 0)
            s_sessionIndex = _levelIndex;
        else
            engine::KeyValueStore::Current().SetInt(KEY_LEVEL_INDEX, _levelIndex);
    }
    ReloadScene();
}

void GameManager::ReloadScene() {
    const int buildIndex = GetWorld().ActiveSceneBuildIndex();
    if (TransitionManager* transition = _transitionManager.Get()) {
        // The callback holds just the build index and no pointer to this manager, so it does not
        // depend on the manager still being there when the transition ends.
        transition->StartTransition(kTransitionSeconds, [buildIndex] { LoadScene(buildIndex); });
    } else {
        engine::Log::Error(MessagePrefix() + "no _transitionManager; reloading uncovered");
        LoadScene(buildIndex);
    }
}

void GameManager::LoadScene(int buildIndex) {
    if (SceneLoader* loader = SceneLoader::Instance.Get()) {
        loader->LoadScene(buildIndex);
        return;
    }
    engine::Log::Error("GameManager: no SceneLoader; loading scene " + std::to_string(buildIndex) +
                       " without the overlay");
    engine::Scenes::Of(engine::World::Current()).LoadSceneAsync(buildIndex, engine::ThreadPriority::Low);
}

}  // namespace Vellicor
