#pragma once
// Asks the camera on its object for a depth texture. The camera takes up `renderDepth` when the
// component switches on, so a change made while enabled shows once the component is disabled and
// enabled again.

#include "engine/core/Component.h"

namespace engine {

class Camera;

class CameraDepth : public Component {
    ENGINE_COMPONENT(CameraDepth, "CameraDepth")
  public:
    bool renderDepth = false;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override { appliedRenderDepth_ = renderDepth; }
    void OnDisable() override { appliedRenderDepth_ = false; }

    // The flag as the camera last took it up; false while the component is off.
    bool AppliedRenderDepth() const { return appliedRenderDepth_; }

    // Whether the camera renders a depth texture: an active, enabled CameraDepth on its object
    // has taken up a set flag.
    static bool RendersDepth(const Camera& camera);

  private:
    bool appliedRenderDepth_ = false;
};

}  // namespace engine
