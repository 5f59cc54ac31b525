#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace Vellicor {

// Keeps an interface element (a gate's number, a block's "xN") over a point of the track: each
// late frame its screen position is the main camera's view of the target, and its size shrinks
// with the distance. Behind the camera it is hidden.
class TrackLabel : public engine::Behaviour {
    ENGINE_COMPONENT(TrackLabel, "Vellicor::TrackLabel")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void LateUpdate() override;

    engine::Ref<engine::SceneNode> target;
    engine::Vec3 offset{0, 0, 0};  // world units, from the target
    // Depth at which the element shows at its own size; 0 keeps its size.
    float referenceDepth = 0;
    // Beyond this depth it is hidden, so far labels do not crowd the horizon; 0 shows them all.
    float maxDepth = 0;
};

}  // namespace Vellicor
