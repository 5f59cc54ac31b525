#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Image;
class TextLabel;
struct AsyncLoad;
}  // namespace engine

namespace Vellicor {

// The loading overlay that survives scene loads: shows a spinning circle or a progress bar and
// loads the requested scene in the background, letting it replace the current one once its data
// is in. Only the first loader lives; later ones remove themselves.
class SceneLoader : public engine::Behaviour {
    ENGINE_COMPONENT(SceneLoader, "Vellicor::SceneLoader")
  public:
    static engine::Ref<SceneLoader> Instance;

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;

    // Shows the overlay and starts loading the scene with that build index. Ignored (with a
    // warning) while a load is under way.
    void LoadScene(int sceneIndex);
    bool IsLoading() const { return _loading; }

  protected:
    // Starts the background load with its activation held back. The loader polls the result once
    // a frame.
    virtual std::shared_ptr<engine::AsyncLoad> BeginLoad(int sceneIndex);

  private:
    friend struct CoreTestAccess;

    engine::Routine LoadSequence(int sceneIndex);
    void ShowProgress(float progress);
    void Hide();

    bool _showProgress = false;
    engine::Ref<engine::SceneObject> _loadingGroup;
    engine::Ref<engine::SceneObject> _loadingCircle;
    engine::Ref<engine::SceneNode> _progressCircle;
    engine::Ref<engine::SceneObject> _loadingBar;
    engine::Ref<engine::Image> _progressBar;
    engine::Ref<engine::TextLabel> _progressText;

    bool _loading = false;
    std::shared_ptr<engine::AsyncLoad> _operation;
};

}  // namespace Vellicor
