#include "engine/core/Math.h"

#include <cmath>

namespace engine {

Quat EulerToQuat(const Vec3& degrees) {
    const Quat qx = glm::angleAxis(degrees.x * kDegToRad, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(degrees.y * kDegToRad, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(degrees.z * kDegToRad, Vec3(0, 0, 1));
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
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    const float sx = glm::clamp(-m[2][1], -1.0f, 1.0f);
    float x, y, z;
    if (std::abs(sx) < 0.99999f) {
        x = std::asin(sx);
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold z into y.
        x = sx > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        z = 0;
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {WrapAngle360(x * kRadToDeg), WrapAngle360(y * kRadToDeg), WrapAngle360(z * kRadToDeg)};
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
