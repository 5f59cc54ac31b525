#pragma once
// A perspective camera. It looks along its node's +z with +y up and +x right; screen points are
// pixels with the origin bottom-left and y up, over the whole screen (Screen::Width/Height).
// Depth is the distance along the camera's forward axis. The node's scale is ignored.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Types.h"

namespace engine {

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
    ENGINE_COMPONENT(Camera, "Camera")
  public:
    static constexpr const char* kMainTag = "MainCamera";

    // The first active, enabled camera whose object is tagged "MainCamera"; null when none.
    static Camera* Main(World& world);

    void Fields(FieldVisitor& v) override;

    // Vertical, degrees; kept within (0, 179].
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees);
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};

    // Width / height of the screen.
    float Aspect() const;
    int PixelWidth() const;
    int PixelHeight() const;

    // screen.z is the depth in front of the camera.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    // z of the result is the depth; negative when the point is behind the camera.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // From the near plane through the screen point.
    Ray ScreenPointToRay(const Vec2& screen) const;

    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;

  private:
    float fieldOfView_ = 60.0f;
};

}  // namespace engine
