/*
 * Turns the change of the prop's yaw between frames into a smoothed roll of its body node.
 */
#include "game/shooter/BikeTurning.h"

#include <algorithm>

#include "engine/core/Math.h"
#include "engine/core/World.h"

void BikeTurning::Fields(engine::FieldVisitor& v) {
    v("_bikeTransform", _bikeTransform);
}

void BikeTurning::Start() {
    _lastYaw = Node().EulerAngles().y;
}

void BikeTurning::Update() {
    engine::SceneNode* body = _bikeTransform.Get();
    if (!body) return;
    const float dt = GetWorld().GetClock().deltaTime;
    const float yaw = Node().EulerAngles().y;
    // The signed shortest difference keeps a step from 350 to 10 degrees at 20, not -340.
    const float turn = engine::DeltaAngle(_lastYaw, yaw);
    _lastYaw = yaw;
    // Rate of turn in degrees per second; a paused frame keeps the lean it had.
    if (dt > 0) {
        // Turning at 40 degrees per second gives a lean of -14.
        const float target = std::clamp(-turn / dt * kLeanPerDegreePerSecond, -kMaxLean, kMaxLean);
        _lean += (target - _lean) * std::min(1.0f, dt * 8);
    }
    body->SetLocalEulerAngles({0, 0, _lean});
}
