/*
 * Update places the node at its start position plus an offset worked out afresh from the scene
 * clock, so no error builds up from frame to frame. Start has to record the node and its position
 * first.
 */
#include "game/common/InfinityPattern.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Effects.h"

namespace Vellicor {

void InfinityPattern::Fields(engine::FieldVisitor& v) {
    v("_speed", _speed);
    v("_xScale", _xScale);
    v("_yScale", _yScale);
    v("_trail", _trail);
    v("_trailObject", _trailObject);
}

void InfinityPattern::OnEnable() {
    StartRoutine(ShowTrailLater());
}

engine::Routine InfinityPattern::ShowTrailLater() {
    co_await engine::WaitSeconds(kTrailDelay);
    // Looked up after the wait, as the object may have gone meanwhile.
    if (engine::SceneObject* trail = _trailObject.Get()) trail->SetActive(true);
}

void InfinityPattern::Start() {
    _transform = &Node();
    _startPos = Node().LocalPosition();
}

engine::Vec3 InfinityPattern::Offset(float speed, float xScale, float yScale, double t) {
    const double s = static_cast<double>(speed);
    // At speed 5, x repeats about every 2.51 s and y every 1.26 s; two y swings to one x swing
    // make the eight.
    return {static_cast<float>(xScale * std::sin(0.5 * s * t)), static_cast<float>(-yScale * std::sin(s * t)),
            0};
}

void InfinityPattern::Update() {
    engine::SceneNode* node = _transform.Get();
    if (!node) return;
    node->SetLocalPosition(_startPos +
                           Offset(_speed, _xScale, _yScale, GetWorld().GetClock().TimeSinceSceneLoad()));
}

}  // namespace Vellicor
