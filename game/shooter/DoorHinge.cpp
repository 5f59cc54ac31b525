/*
 * Plays one tween sequence per door leaf, with the angles mirrored by a side factor of 1 or -1. A
 * missing leaf is skipped and the other still swings.
 */
#include "game/shooter/DoorHinge.h"

#include "engine/core/World.h"
#include "engine/tween/Shortcuts.h"

namespace {

struct SwingStep {
    float angle;  // the left leaf's; the right one swings the other way
    float seconds;
};
// The leaf overshoots to -110 twice and comes to rest at -88 after 1.6 seconds; the right leaf
// ends at 88.
constexpr SwingStep kSwing[] = {{-110, 0.5f}, {-88, 0.3f}, {-110, 0.3f}, {-88, 0.5f}};

void Swing(engine::SceneObject* leaf, float side) {
    if (!leaf) return;
    engine::SceneNode& node = leaf->Node();
    engine::TweenSequence sequence = engine::TweenManager::Of(node.Object().GetWorld()).Sequence();
    for (const SwingStep& step : kSwing)
        sequence.Append(engine::TweenLocalRotate(node, {0, step.angle * side, 0}, step.seconds));
    sequence.SetTarget(&node, node.Object().GetHandle());
}

}  // namespace

void DoorHinge::Fields(engine::FieldVisitor& v) {
    v("_doorLeft", _doorLeft);
    v("_doorRight", _doorRight);
}

void DoorHinge::OpenDoors() {
    Swing(_doorLeft.Get(), 1);
    Swing(_doorRight.Get(), -1);
}
