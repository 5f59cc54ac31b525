#pragma once

#include <string_view>

#include "engine/tween/Tween.h"

namespace engine {
class Animator;
}

namespace Vellicor {

class AnimatorExtensions {
  public:
    AnimatorExtensions() = delete;

    // Plays `clipName` on the layer from a random normalised time, so copies run out of step.
    static void StartAnimationFromRandomFrame(engine::Animator& animator, std::string_view clipName,
                                              int layerIndex);
    // Tweens the playback speed in game time with the default ease. The tween is not kept: a second
    // call does not stop the first. It dies with the animator.
    static engine::TweenId ChangeSpeed(engine::Animator& animator, float targetSpeed, float duration);
};

}  // namespace Vellicor
