#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace engine {
class Camera;
class Template;
}  // namespace engine

namespace Vellicor {

class CurrencyManager;
class LevelEndScreenBase;
class LevelManager;
class LevelProgressBar;
class TransitionManager;

// The spine of play in the game scene: applies the device settings, picks and places the level,
// shows the end screen, and reloads the scene when the player leaves it.
class GameManager : public engine::Behaviour {
    ENGINE_COMPONENT(GameManager, "Vellicor::GameManager")
  public:
    // _testLevel modes besides a level number.
    static constexpr int kPlayStoredLevel = -1;
    static constexpr int kCreativeLevel = -111;
    static constexpr int kNoLevel = -99;
    // Added to the level index to seed the pick of a level after the last authored one.
    static constexpr int kLevelSeedOffset = 1121997;
    // Level indices beyond this are taken for corrupt data (they would overflow the counters).
    static constexpr int kMaxLevelIndex = 1000000000;

    static engine::Ref<GameManager> Instance;

    // The program's --level: from the next level placed on, this session plays the level with
    // that number whatever the stored progress (the file Levels/Level_N itself, even past
    // _maxLevels), a win moves it on and a retry replays it, and the stored level index is left
    // as it was. 0 goes back to the stored progress.
    static void PlaySessionLevel(int number);
    static int SessionLevel() { return s_sessionIndex + 1; }  // 0: none

    GameManager();

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    void StartGame();
    void LevelComplete();
    void LevelFailed();
    void NextButtonClicked();
    void RetryButtonClicked();
    void ReloadTest();
    void ReloadGame(bool isSuccess);
    int getLevelIndex() const { return _levelIndex; }
    // Whether a level was placed in this scene (false when it is missing or broken).
    bool LevelPlaced() const { return _levelPlaced; }
    // The number of the level file placed (Levels/Level_N); past the authored levels it differs
    // from the index. 0 before a level is placed or for the creative level.
    int PlacedLevelNumber() const { return _levelNumber; }
    // False when the scene is set up to run without a level (_testLevel -99).
    bool WantsLevel() const { return _testLevel != kNoLevel; }

    bool IsReloadPending() const { return _reloadPending; }

    static constexpr const char* KEY_LEVEL_INDEX = "LevelIndex";

    engine::Ref<CurrencyManager> coinManager;
    engine::Ref<LevelManager> levelManager;
    engine::Ref<engine::Camera> mainCam;
    engine::Asset<engine::Template> collectableTemplate;
    engine::Ref<LevelProgressBar> levelProgressBar;
    bool levelStarted = false;
    bool levelEnded = false;
    float defaultFOV = 0;

  private:
    friend struct CoreTestAccess;

    void ApplyGameSettings();
    void ApplyCameraSettings();
    void ChooseAndPlaceLevel();
    void AdoptLevelCamera(engine::SceneObject& levelRoot);
    void ShowEndScreen(const engine::Ref<LevelEndScreenBase>& screen, const char* field);
    bool BeginReload();
    void ReloadScene();
    engine::Routine GrantSequence();
    static void LoadScene(int buildIndex);

    int _testLevel = kPlayStoredLevel;
    int _levelIndex = 0;
    int _maxLevels = 1;
    engine::Ref<TransitionManager> _transitionManager;
    engine::Vec3 _targetGravity{0, -9.81f, 0};
    engine::Ref<LevelEndScreenBase> _winScreen;
    engine::Ref<LevelEndScreenBase> _loseScreen;
    bool _cameraSettingsApplied = false;
    bool _reloadPending = false;
    bool _levelPlaced = false;
    int _levelNumber = 0;

    static int s_sessionIndex;  // -1: play the stored level
    static int s_sessionAsked;  // the index asked for, played as its own file
};

}  // namespace Vellicor
