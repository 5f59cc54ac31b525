/*
 * Builds one tween from the component's fields and remembers its id in tween_, so that it can be
 * stopped or queried later. Enabling starts it when autoPlay is set, disabling kills it, and the
 * registered "Play" and "Kill" actions reach the same two methods.
 */
#include "engine/render/TweenAnimation.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"

namespace engine {

TweenAnimation::TweenAnimation() {
    RegisterInvokable("Play", [this] { Play(); });
    RegisterInvokable("Kill", [this] { Kill(); });
}

void TweenAnimation::Fields(FieldVisitor& v) {
    v("kind", kind);
    v("endValue", endValue);
    v("duration", duration);
    v("delay", delay);
    v("ease", ease);
    v("loops", loops);
    v("loopType", loopType);
    v("relative", relative);
    v("realTime", realTime);
    v("autoPlay", autoPlay);
}

void TweenAnimation::OnEnable() {
    if (autoPlay) Play();
}

void TweenAnimation::OnDisable() {
    Kill();
}

void TweenAnimation::Play() {
    // Without this a second Play would overwrite tween_ and leave the earlier tween with no id to
    // kill it by.
    Kill();
    SceneNode& node = Node();
    Tween t;
    switch (kind) {
        case Kind::Move:
            t = TweenMove(node, endValue, duration);
            break;
        case Kind::LocalMove:
            t = TweenLocalMove(node, endValue, duration);
            break;
        case Kind::LocalRotate:
            // Rotation carries relative in its mode, which is why SetRelative is skipped for it
            // below.
            t = TweenLocalRotate(node, endValue, duration,
                                 relative ? RotateMode::LocalAxisAdd : RotateMode::FastBeyond360);
            break;
        case Kind::Scale:
            t = TweenScale(node, endValue, duration);
            break;
        case Kind::Fade:
            // A CanvasGroup is preferred over a Graphic when the object has both.
            if (auto* group = Object().GetComponent<CanvasGroup>())
                t = TweenFade(*group, endValue.x, duration);
            else if (auto* graphic = Object().GetComponent<Graphic>())
                t = TweenFade(*graphic, endValue.x, duration);
            else {
                Log::Warning(MessagePrefix() +
                             "a fade needs a CanvasGroup or an interface graphic on the object");
                // Leaves before tween_ is set; Kill has already emptied it, so IsPlaying reports
                // false.
                return;
            }
            break;
    }
    t.SetEase(ease).SetDelay(delay).SetLoops(loops, loopType).SetUpdate(realTime);
    if (relative && kind != Kind::LocalRotate) t.SetRelative();
    tween_ = t.Id();
}

void TweenAnimation::Kill() {
    if (tween_) TweenManager::Of(GetWorld()).Kill(tween_);
    tween_ = {};
}

bool TweenAnimation::IsPlaying() const {
    return tween_ && TweenManager::Of(GetWorld()).IsActive(tween_);
}

}  // namespace engine
