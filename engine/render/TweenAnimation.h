#pragma once
// Plays one tween on its own object, set up entirely in scene data: a pickup that bobs, a sign
// that spins, a panel that fades in. Starts when the object becomes active (autoPlay) and is
// killed when it is disabled.

#include "engine/core/Behaviour.h"
#include "engine/tween/Tween.h"

namespace engine {

class TweenAnimation : public Behaviour {
    ENGINE_COMPONENT(TweenAnimation, "TweenAnimation")
  public:
    enum class Kind { Move = 0, LocalMove = 1, LocalRotate = 2, Scale = 3, Fade = 4 };
    friend EnumNameList EnumNames(Kind) {
        static constexpr EnumName names[] = {
            {"Move", Kind::Move},   {"LocalMove", Kind::LocalMove}, {"LocalRotate", Kind::LocalRotate},
            {"Scale", Kind::Scale}, {"Fade", Kind::Fade},
        };
        return names;
    }

    // Controls may bind "Play" and "Kill".
    TweenAnimation();

    Kind kind = Kind::LocalMove;
    Vec3 endValue{0, 1, 0};  // position, Euler degrees, scale; Fade reads x as the alpha
    float duration = 1;
    float delay = 0;
    Ease ease = kDefaultEase;
    int loops = 1;  // -1: for ever
    LoopType loopType = LoopType::Restart;
    bool relative = false;
    bool realTime = false;
    bool autoPlay = true;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void Play();
    void Kill();
    bool IsPlaying() const;

  private:
    TweenId tween_{};
};

}  // namespace engine
