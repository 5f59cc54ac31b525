#include "game/common/CameraFollow.h"

#include <algorithm>

#include "engine/core/SceneNode.h"
#include "engine/core/World.h"

namespace Vellicor {

void CameraFollow::Start() {
    _transform = &Node();
    if (followTarget) CalculateOffset();
}

void CameraFollow::Update() {
    Step(LoopType::Frame);
}

void CameraFollow::LateUpdate() {
    Step(LoopType::LateFrame);
}

void CameraFollow::FixedUpdate() {
    Step(LoopType::PhysicsStep);
}

void CameraFollow::CalculateOffset() {
    engine::SceneNode* target = followTarget.Get();
    if (!target) return;
    // In local mode the offset is taken between local positions: a world offset would be in
    // another space whenever the parent is turned or scaled, and the rig would jump.
    _offset =
        localMode ? Node().LocalPosition() - target->LocalPosition() : Node().Position() - target->Position();
    _offsetTaken = true;
    _offsetLocal = localMode;
}

void CameraFollow::SetFollowRatios(const engine::Vec3& ratios) {
    _xFollowRatio = ratios.x;
    _yFollowRatio = ratios.y;
    _zFollowRatio = ratios.z;
}

void CameraFollow::Step(LoopType pass) {
    if (pass != _loopType || !follow) return;
    engine::SceneNode* target = followTarget.Get();
    engine::SceneNode* self = _transform.Get();
    if (!target || !self) return;
    if (!_offsetTaken || _offsetLocal != localMode) CalculateOffset();

    const engine::Vec3 p = localMode ? target->LocalPosition() : target->Position();
    const engine::Vec3 goal((p.x + _offset.x) * _xFollowRatio, (p.y + _offset.y) * _yFollowRatio,
                            (p.z + _offset.z) * _zFollowRatio);
    engine::Vec3 next = goal;
    if (_useLerp) {
        // Inside a physics step the clock's frame time is the step length.
        const float k = std::clamp(GetWorld().GetClock().deltaTime * _lerpSpeed, 0.0f, 1.0f);
        const engine::Vec3 current = localMode ? self->LocalPosition() : self->Position();
        next = current + (goal - current) * k;
    }
    if (localMode)
        self->SetLocalPosition(next);
    else
        self->SetPosition(next);
}

}  // namespace Vellicor
