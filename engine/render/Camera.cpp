/*
 * Converts between screen pixels and world space for a perspective camera, and builds its view and
 * projection matrices. The screen conversions share one model: pixels map to -1..1 across the
 * screen, and the tangent of half the vertical field of view, widened by the aspect ratio for x,
 * gives the offset per unit of depth. Lower limits on field of view and screen size keep the
 * divisions away from zero.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/services/Platform.h"

namespace engine {

namespace {
constexpr float kMinFieldOfView = 0.01f;
constexpr float kMaxFieldOfView = 179.0f;
}  // namespace

Camera* Camera::Main(World& world) {
    for (SceneObject* o : world.FindAllWithTag(kMainTag))
        for (Camera* c : o->GetComponents<Camera>())
            if (c->IsActiveAndEnabled()) return c;
    return nullptr;
}

void Camera::Fields(FieldVisitor& v) {
    v("fieldOfView", fieldOfView_);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("backgroundColor", backgroundColor);
    if (!v.IsReading()) return;
    // Negated range checks also reject NaN, which fails each comparison. A bad value read here is
    // an error, while SetFieldOfView clamps it.
    if (!(fieldOfView_ >= kMinFieldOfView && fieldOfView_ <= kMaxFieldOfView))
        v.Fail("fieldOfView must lie in (0, 179] degrees");
    else if (!(nearClipPlane > 0 && farClipPlane > nearClipPlane))
        v.Fail("clip planes need 0 < nearClipPlane < farClipPlane");
}

void Camera::SetFieldOfView(float degrees) {
    if (std::isnan(degrees)) return;
    fieldOfView_ = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
}

// At least one pixel, so Aspect and the conversions do not divide by zero when the screen reports
// no size.
int Camera::PixelWidth() const {
    return std::max(Screen::Width(), 1);
}
int Camera::PixelHeight() const {
    return std::max(Screen::Height(), 1);
}
float Camera::Aspect() const {
    return static_cast<float>(PixelWidth()) / static_cast<float>(PixelHeight());
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const float tanY = std::tan(FieldOfView() * kDegToRad * 0.5f);
    const float ndcX = 2.0f * screen.x / static_cast<float>(PixelWidth()) - 1.0f;
    const float ndcY = 2.0f * screen.y / static_cast<float>(PixelHeight()) - 1.0f;
    // On an 800 by 600 screen with a 90 degree field of view, the point (800, 300, 10) has ndc (1,
    // 0) and tanY 1, so local is about (13.33, 0, 10).
    const Vec3 local(ndcX * screen.z * tanY * Aspect(), ndcY * screen.z * tanY, screen.z);
    const SceneNode& node = Node();
    return node.Position() + node.Rotation() * local;
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const SceneNode& node = Node();
    const Vec3 local = glm::inverse(node.Rotation()) * (world - node.Position());
    // A point in the camera's own plane has no projection; keep the result finite.
    float z = local.z;
    if (std::abs(z) < 1e-6f) z = z < 0 ? -1e-6f : 1e-6f;
    const float tanY = std::tan(FieldOfView() * kDegToRad * 0.5f);
    const float ndcX = local.x / (z * tanY * Aspect());
    const float ndcY = local.y / (z * tanY);
    // The depth returned is the true local.z, not the adjusted z used for dividing.
    return {(ndcX + 1.0f) * 0.5f * static_cast<float>(PixelWidth()),
            (ndcY + 1.0f) * 0.5f * static_cast<float>(PixelHeight()), local.z};
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
    const float tanY = std::tan(FieldOfView() * kDegToRad * 0.5f);
    const float ndcX = 2.0f * screen.x / static_cast<float>(PixelWidth()) - 1.0f;
    const float ndcY = 2.0f * screen.y / static_cast<float>(PixelHeight()) - 1.0f;
    const Vec3 localDir(ndcX * tanY * Aspect(), ndcY * tanY, 1.0f);
    const SceneNode& node = Node();
    const Quat rot = node.Rotation();
    Ray ray;
    // localDir has z equal to 1, so scaling it by nearClipPlane lands on the near plane.
    // Normalising it first would leave off-centre origins short of that plane.
    ray.origin = node.Position() + rot * (localDir * nearClipPlane);
    ray.direction = glm::normalize(rot * localDir);
    return ray;
}

Mat4 Camera::ViewMatrix() const {
    // World to camera space (left-handed: +z forward).
    const SceneNode& node = Node();
    const Mat4 camToWorld = glm::translate(Mat4(1), node.Position()) * glm::mat4_cast(node.Rotation());
    return glm::inverse(camToWorld);
}

Mat4 Camera::ProjectionMatrix() const {
    // Left-handed to match ViewMatrix, with clip depth running from -1 to 1.
    return glm::perspectiveLH_NO(FieldOfView() * kDegToRad, Aspect(), nearClipPlane, farClipPlane);
}

}  // namespace engine
