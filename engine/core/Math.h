#pragma once
// Rotation conventions: Euler angles in degrees, applied z first, then x, then y
// (q = qy * qx * qz). Reading back gives each angle in [0, 360).

#include <cstdint>
#include <limits>

#include "engine/core/Types.h"

namespace engine {

// Whole-number sums and products that stop at the int64 limits instead of wrapping round
// (coin wallets, rewards times multipliers).
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
inline int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

Quat EulerToQuat(const Vec3& degrees);
Vec3 QuatToEuler(const Quat& q);

// Turns +z onto `forward` and +y towards `up`. A zero forward gives the identity.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));

// Angle in degrees wrapped to [0, 360).
float WrapAngle360(float degrees);
// Signed difference b - a wrapped to [-180, 180].
float DeltaAngle(float a, float b);

Vec3 RotateVector(const Quat& q, const Vec3& v);

}  // namespace engine
