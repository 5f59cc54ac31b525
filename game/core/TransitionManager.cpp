#include "game/core/TransitionManager.h"

#include <utility>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

void TransitionManager::Fields(engine::FieldVisitor& v) {
    v("_type", _type);
    v("_transitionPanel", _transitionPanel);
    v("_transitionImage", _transitionImage);
}

void TransitionManager::StartTransition(float duration, Action callback) {
    Run(true, duration, std::move(callback));
}

void TransitionManager::StopTransition(float duration, Action callback) {
    Run(false, duration, std::move(callback));
}

bool TransitionManager::IsTransitioning() const {
    return engine::TweenManager::Of(GetWorld()).IsActive(_tween);
}

void TransitionManager::Run(bool cover, float duration, Action callback) {
    if (engine::SceneObject* panel = _transitionPanel.Get())
        panel->SetActive(true);
    else
        engine::Log::Error(MessagePrefix() + "no _transitionPanel");

    // Two tweens on one image would fight, and an uncover finishing late would hide the panel
    // over a pending reload: the newer transition takes over, keeping the older one's action.
    engine::TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    tweens.Kill(_tween);
    _tween = {};
    if (callback) _pending.push_back(std::move(callback));
    // The uncover as a scene opens stays silent: nothing is heard before the player's first press.
    if (cover) GameSounds::Play(Cue::Transition);

    engine::Image* image = _transitionImage.Get();
    if (!image) {
        engine::Log::Error(MessagePrefix() + "no _transitionImage; the transition ends at once");
        Finish(cover);
        return;
    }
    // An uncovering panel is already letting the scene show: a press belongs to what is under it
    // (the start screen), not to the fading panel. A covering one holds presses off the old scene.
    image->raycastTarget = cover;
    const float end = cover ? 1.0f : 0.0f;
    engine::Tween tween;
    if (_type == TransitionType::Zoom) {
        image->Node().SetLocalScale(engine::Vec3(cover ? 0.0f : 1.0f));
        tween = engine::TweenScale(image->Node(), end, duration);
    } else {
        tween = engine::TweenFade(*image, end, duration);
    }
    tween.SetEase(engine::Ease::Linear).OnComplete([self = engine::Ref<TransitionManager>(this), cover] {
        if (TransitionManager* t = self.Get()) t->Finish(cover);
    });
    _tween = tween.Id();
}

void TransitionManager::Finish(bool cover) {
    // Cleared before the actions run, so that a transition started by one of them keeps the id it
    // stores here.
    _tween = {};
    if (!cover)
        if (engine::SceneObject* panel = _transitionPanel.Get()) panel->SetActive(false);
    // An action may start another transition: take the list first.
    std::vector<Action> actions = std::move(_pending);
    // A moved-from vector has no guaranteed contents, so it is emptied before the actions can add
    // to it.
    _pending.clear();
    for (Action& action : actions)
        action();
}

}  // namespace Vellicor
