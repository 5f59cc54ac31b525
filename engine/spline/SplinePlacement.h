#pragma once
// Placing by hand along a track: a SplinePlacement puts its node on a spline at a distance and
// a lane, so a designer writes where along the curve a thing stands, not its world position.

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"

namespace engine {

class FieldVisitor;
class Spline;
struct SplineSample;

// Puts its node on a spline: `distance` metres along it, `lane` metres to its right and
// `height` above, turned along the curve (plus `turn` degrees) unless `alongCurve` is off.
class SplinePlacement : public Component {
    ENGINE_COMPONENT(SplinePlacement, "SplinePlacement")
  public:
    void Fields(FieldVisitor& v) override;
    void Awake() override;

    // `spline`, else the nearest Spline on this object or a parent.
    Spline* GetSpline() const;
    // Places the node now (it is also placed when the component wakes).
    void Place();

    Ref<Spline> spline;
    float distance = 0;
    bool fromEnd = false;  // distance counts back from the end
    float lane = 0;
    float height = 0;
    float turn = 0;
    bool alongCurve = true;
};

// The pose `distance` metres along a spline; past the ends it goes on straight along the end's
// tangent.
SplineSample SampleExtended(const Spline& spline, float distance);

}  // namespace engine
