#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Trail;
}

namespace Vellicor {

// Traces a figure-of-eight around the starting point for ever, in step with every other such
// object of the scene, and switches its trail on a moment after it is enabled.
class InfinityPattern : public engine::Behaviour {
    ENGINE_COMPONENT(InfinityPattern, "Vellicor::InfinityPattern")
  public:
    static constexpr double kTrailDelay = 0.2;

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void Start() override;
    void Update() override;

    // The offset from the centre at `t` seconds since the scene loaded.
    static engine::Vec3 Offset(float speed, float xScale, float yScale, double t);

  private:
    engine::Routine ShowTrailLater();

    float _speed = 5;
    float _xScale = 3;
    float _yScale = 1;
    engine::Ref<engine::Trail> _trail;
    engine::Ref<engine::SceneObject> _trailObject;
    engine::Vec3 _startPos{0};
    engine::Ref<engine::SceneNode> _transform;
};

}  // namespace Vellicor
