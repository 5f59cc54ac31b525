#pragma once

#include <functional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/tween/Tween.h"

namespace engine {
class Image;
}

namespace Vellicor {

// Hides the seam of a scene reload behind a full-screen panel: covers the screen (the image fades
// in or grows) or uncovers it (fades out or shrinks), then runs an action.
class TransitionManager : public engine::Behaviour {
    ENGINE_COMPONENT(TransitionManager, "Vellicor::TransitionManager")
  public:
    enum class TransitionType : int { Fade = 0, Zoom = 1 };
    friend engine::EnumNameList EnumNames(TransitionType) {
        static constexpr engine::EnumName names[] = {
            {"Fade", TransitionType::Fade},
            {"Zoom", TransitionType::Zoom},
        };
        return names;
    }
    using Action = std::function<void()>;

    void Fields(engine::FieldVisitor& v) override;

    // Covers the screen; the panel stays up afterwards. `callback` runs once covered.
    void StartTransition(float duration, Action callback = {});
    // Uncovers the screen, hides the panel, then runs `callback`.
    void StopTransition(float duration, Action callback = {});

    bool IsTransitioning() const;

  private:
    friend struct CoreTestAccess;

    void Run(bool cover, float duration, Action callback);
    void Finish(bool cover);

    TransitionType _type = TransitionType::Fade;
    engine::Ref<engine::SceneObject> _transitionPanel;
    engine::Ref<engine::Image> _transitionImage;

    engine::TweenId _tween{};
    // The running transition's action, after those of transitions it replaced.
    std::vector<Action> _pending;
};

}  // namespace Vellicor
