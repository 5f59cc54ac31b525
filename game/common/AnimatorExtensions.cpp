/*
 * Forwards two animator helpers: the random start is handed to Utils, and the speed change starts
 * a tween and returns its id, the caller's one handle on it from here.
 */
#include "game/common/AnimatorExtensions.h"

#include "engine/render/Animator.h"
#include "engine/render/RenderTweens.h"
#include "game/common/Utils.h"

namespace Vellicor {

void AnimatorExtensions::StartAnimationFromRandomFrame(engine::Animator& animator, std::string_view clipName,
                                                       int layerIndex) {
    Utils::StartAnimationFromRandomFrame(animator, clipName, layerIndex);
}

engine::TweenId AnimatorExtensions::ChangeSpeed(engine::Animator& animator, float targetSpeed,
                                                float duration) {
    return engine::TweenSpeed(animator, targetSpeed, duration).Id();
}

}  // namespace Vellicor
