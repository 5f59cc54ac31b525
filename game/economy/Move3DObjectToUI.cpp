/*
 * Moves a coin through world space to the point that lies under a screen position, then runs a
 * callback. SetTarget starts either a burst tween or the homing directly; the burst's completion
 * sets _moveTowardsTarget, and Update then moves the coin until it is close enough. The
 * destination is worked out again on each homing update, so it follows a moving camera.
 */
#include "game/economy/Move3DObjectToUI.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/services/Random.h"

namespace Vellicor {

void Move3DObjectToUI::Fields(engine::FieldVisitor& v) {
    v("_speed", _speed);
}

void Move3DObjectToUI::Awake() {
    // There may be no main camera yet; Update looks again for as long as the reference is empty.
    _cam = engine::Ref<engine::Camera>(engine::Camera::Main(GetWorld()));
}

void Move3DObjectToUI::SetTarget(const engine::Vec3& target, bool canBurst, std::function<void()> callback) {
    _target = target;
    _callback = std::move(callback);
    // Keeps a reused coin from homing while its new burst plays.
    _moveTowardsTarget = false;
    Object().SetActive(true);
    if (canBurst)
        Burst();
    else
        _moveTowardsTarget = true;
}

void Move3DObjectToUI::Burst() {
    engine::TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    // An earlier burst would move the same node, and its completion would start the homing too
    // soon.
    tweens.Kill(_burst);
    engine::SceneNode* n = &Node();
    const engine::Vec3 p = n->Position();
    const float u = engine::Random::Range(-5.0f, 5.0f);
    const float v = engine::Random::Range(-5.0f, 5.0f);
    const float duration = engine::Random::Range(0.5f, 0.75f);
    // Real time, so the burst plays at full speed during slow motion.
    _burst = tweens
                 .To(
                     n, Object().GetHandle(), [n] { return n->Position(); },
                     [n](const engine::Vec3& q) { n->SetPosition(q); },
                     engine::Vec3(p.x + u, p.y + v, p.z - 3), duration)
                 .SetEase(engine::Ease::OutBack)
                 .SetUpdate(true)
                 .OnComplete([self = engine::Ref<Move3DObjectToUI>(this)] {
                     if (self) self->_moveTowardsTarget = true;
                 });
}

void Move3DObjectToUI::Update() {
    if (!_moveTowardsTarget) return;
    if (!_cam) _cam = engine::Ref<engine::Camera>(engine::Camera::Main(GetWorld()));
    engine::Camera* cam = _cam.Get();
    if (!cam) {
        if (!_warnedNoCamera)
            engine::Log::Warning("Move3DObjectToUI: \"" + Object().Name() +
                                 "\" has no main camera to find the coin counter; the coin waits");
        // Limits the warning to one per component, as this branch can be reached on every update.
        _warnedNoCamera = true;
        return;
    }
    _targetPosition = cam->ScreenToWorldPoint(engine::Vec3(_target.x, _target.y, kTargetDepth));

    engine::SceneNode& node = Node();
    const engine::Vec3 position = node.Position();
    const engine::Vec3 toTarget = _targetPosition - position;
    const float distance = glm::length(toTarget);
    // At speed 50 and a delta of 0.02 the step is 1, so a coin 0.8 away is put right on the
    // target. That branch also avoids dividing by a zero distance.
    const float step = _speed * GetWorld().GetClock().deltaTime;
    // Stops on the target rather than passing it.
    node.SetPosition(distance <= step || distance <= 0.0f ? _targetPosition
                                                          : position + toTarget / distance * step);

    if (glm::length(_targetPosition - node.Position()) < kArrivalDistance) {
        // Flag and callback are cleared before the call, because the callback may return the coin
        // to the pool and a new SetTarget may fill them again.
        _moveTowardsTarget = false;
        std::function<void()> callback = std::move(_callback);
        _callback = nullptr;
        if (callback) callback();
    }
}

}  // namespace Vellicor
