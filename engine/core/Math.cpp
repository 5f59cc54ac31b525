#include "engine/core/Math.h"

#include <cmath>

namespace engine {

namespace {
// glm::angleAxis, without its sine and cosine for no turn (most Euler angles have an axis or two
// at zero): sin(+-0) is +-0 and cos(+-0) is 1, so the result is the same to the bit.
Quat AxisTurn(float radians, const Vec3& axis) {
    if (radians == 0.0f) return Quat(1.0f, axis * (radians * 0.5f));
    return glm::angleAxis(radians, axis);
}
}  // namespace

Quat EulerToQuat(const Vec3& degrees) {
    const Quat qx = AxisTurn(degrees.x * kDegToRad, Vec3(1, 0, 0));
    const Quat qy = AxisTurn(degrees.y * kDegToRad, Vec3(0, 1, 0));
    const Quat qz = AxisTurn(degrees.z * kDegToRad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

float WrapAngle360(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

Vec3 QuatToEuler(const Quat& qIn) {
    // R = Ry * Rx * Rz; in the rotation matrix m[col][row]:
    //   m[2][1] = -sin(x), m[2][0] = sin(y)cos(x), m[2][2] = cos(y)cos(x),
    //   m[0][1] = cos(x)sin(z), m[1][1] = cos(x)cos(z).
    // Worked in double, with x from atan2 of its sine and cosine, so it stays exact right up to
    // the poles and values read back and written again do not creep.
    const glm::dquat q = glm::normalize(glm::dquat(qIn.w, qIn.x, qIn.y, qIn.z));
    const glm::dmat3 m = glm::mat3_cast(q);
    const double sx = -m[2][1];
    const double cx = std::sqrt(m[2][0] * m[2][0] + m[2][2] * m[2][2]);
    const double x = std::atan2(sx, cx);
    double y, z;
    if (cx > 1e-9) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold z into y.
        z = 0;
        y = std::atan2(-m[0][2], m[0][0]);
    }
    // Float noise around zero (1e-13 degrees from a float quaternion) reads as zero.
    auto degrees = [](double radians) {
        const float d = WrapAngle360(static_cast<float>(radians * 57.29577951308232));
        return d < 1e-5f || d > 360.0f - 1e-5f ? 0.0f : d;
    };
    return {degrees(x), degrees(y), degrees(z)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) {
        // Up parallel to forward: any perpendicular will do.
        r = glm::cross(std::abs(f.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: x, y, z axes
    return glm::normalize(glm::quat_cast(m));
}

Vec3 RotateVector(const Quat& q, const Vec3& v) {
    return q * v;
}

}  // namespace engine
