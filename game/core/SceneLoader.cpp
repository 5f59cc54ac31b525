/*
 * Covers a scene change with an overlay and runs the load behind it. LoadScene shows the overlay
 * and starts LoadSequence, which polls the load once a frame, releases activation when the data is
 * in, and ends in Hide on success and failure alike. The loader's object survives the change, so
 * the routine can carry on in the new scene and take the overlay down.
 */
#include "game/core/SceneLoader.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Scenes.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"
#include "engine/tween/Shortcuts.h"

namespace Vellicor {

engine::Ref<SceneLoader> SceneLoader::Instance;

namespace {

// A held-back load reports this once its data is in and it waits for activation.
constexpr float kLoadedProgress = 0.9f;

void SetActive(const engine::Ref<engine::SceneObject>& object, bool active) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

}  // namespace

void SceneLoader::Fields(engine::FieldVisitor& v) {
    v("_showProgress", _showProgress);
    v("_loadingGroup", _loadingGroup);
    v("_loadingCircle", _loadingCircle);
    v("_progressCircle", _progressCircle);
    v("_loadingBar", _loadingBar);
    v("_progressBar", _progressBar);
    v("_progressText", _progressText);
}

// Reloading a scene that contains a loader creates a second one; it destroys its whole object and
// leaves Instance pointing at the first.
void SceneLoader::Awake() {
    if (Instance && Instance.Get() != this) {
        GetWorld().Destroy(Object());
        return;
    }
    Instance = this;
    Object().SetSurvivesSceneLoad(true);
}

void SceneLoader::LoadScene(int sceneIndex) {
    if (_loading) {
        engine::Log::Warning("SceneLoader: a scene load is under way; LoadScene(" +
                             std::to_string(sceneIndex) + ") ignored");
        return;
    }
    SetActive(_loadingGroup, true);
    if (_showProgress) {
        SetActive(_loadingBar, true);
        ShowProgress(0);
    } else {
        SetActive(_loadingCircle, true);
        // Nearly one whole turn, played once: the full angle, not the shortest way.
        if (engine::SceneNode* circle = _progressCircle.Get())
            engine::TweenLocalRotate(*circle, engine::Vec3(0, 0, -359.5f), 3.0f,
                                     engine::RotateMode::FastBeyond360)
                .SetEase(engine::Ease::Linear);
    }
    // Set before the routine starts, so a further LoadScene call is turned away during the initial
    // half-second wait too.
    _loading = true;
    if (!StartRoutine(LoadSequence(sceneIndex))) {
        engine::Log::Error(MessagePrefix() + "cannot run while inactive; scene " +
                           std::to_string(sceneIndex) + " not loaded");
        // Undoes the overlay and clears _loading, without which later requests would be ignored.
        Hide();
    }
}

std::shared_ptr<engine::AsyncLoad> SceneLoader::BeginLoad(int sceneIndex) {
    return engine::Scenes::Of(GetWorld()).LoadSceneAsync(sceneIndex);
}

// Low priority holds from here until Hide restores Normal.
engine::Routine SceneLoader::LoadSequence(int sceneIndex) {
    engine::Scenes::Of(GetWorld()).SetBackgroundLoadingPriority(engine::ThreadPriority::Low);
    co_await engine::WaitSeconds(0.5);
    _operation = BeginLoad(sceneIndex);
    // Holds the new scene back until the loop below releases it, so the current one stays while
    // data loads.
    if (_operation) _operation->allowSceneActivation = false;
    while (true) {
        engine::AsyncLoad* op = _operation.get();
        // A null operation counts as a failed load, so the overlay still comes down.
        if (!op || op->isDone) {
            if (!op || op->failed)
                engine::Log::Error("SceneLoader: scene " + std::to_string(sceneIndex) +
                                   " could not be loaded; the current scene stays" +
                                   (op && !op->error.empty() ? " (" + op->error + ")" : std::string()));
            // Comes after the error text is read, because Hide drops _operation and op may dangle
            // from then on.
            Hide();
            co_return;
        }
        if (_showProgress) ShowProgress(op->progress);
        // Progress waits at this mark while activation is held, so testing for 1 would never
        // release it. Showing 1 here also overrides the 90% just written above.
        if (op->progress >= kLoadedProgress) {
            op->allowSceneActivation = true;
            ShowProgress(1);
        }
        co_await engine::NextFrame();
    }
}

// Takes progress from 0 to 1; the percentage is cut, not rounded, so 0.899 shows as 89%.
void SceneLoader::ShowProgress(float progress) {
    if (engine::Image* bar = _progressBar.Get()) bar->SetFillAmount(progress);
    // Float arithmetic on purpose: 0.45f * 100 is 45 in float, 44.99... in double.
    const int percent = static_cast<int>(progress * 100.0f);
    if (engine::TextLabel* text = _progressText.Get())
        text->SetText("Loading " + std::to_string(percent) + "%");
}

// Returns the loader to idle from whichever overlay was showing. Clearing _loading is what allows
// the next LoadScene.
void SceneLoader::Hide() {
    SetActive(_loadingBar, false);
    SetActive(_loadingCircle, false);
    SetActive(_loadingGroup, false);
    // The spinning part may be a child of the circle object: stop both.
    if (engine::SceneObject* circle = _loadingCircle.Get()) engine::KillTweens(circle->Node());
    if (engine::SceneNode* spinner = _progressCircle.Get()) engine::KillTweens(*spinner);
    _operation.reset();
    _loading = false;
    engine::Scenes::Of(GetWorld()).SetBackgroundLoadingPriority(engine::ThreadPriority::Normal);
}

}  // namespace Vellicor
