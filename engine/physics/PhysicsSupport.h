#pragma once
// Small helpers shared by the physics world's source files. Not part of the public header.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/core/Bits.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine::physics_detail {

inline bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool Finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Bit for bit: a value that is not a number must compare equal to itself, or its shape would
// be rebuilt at every sync.
inline bool SameBits(const Vec3& a, const Vec3& b) {
    return BitCast<uint32_t>(a.x) == BitCast<uint32_t>(b.x) &&
           BitCast<uint32_t>(a.y) == BitCast<uint32_t>(b.y) &&
           BitCast<uint32_t>(a.z) == BitCast<uint32_t>(b.z);
}

inline bool SameBits(const Quat& a, const Quat& b) {
    return SameBits(Vec3(a.x, a.y, a.z), Vec3(b.x, b.y, b.z)) &&
           BitCast<uint32_t>(a.w) == BitCast<uint32_t>(b.w);
}

inline bool SameBits(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && a.direction == b.direction && SameBits(a.center, b.center) &&
           SameBits(a.size, b.size) && BitCast<uint32_t>(a.radius) == BitCast<uint32_t>(b.radius) &&
           BitCast<uint32_t>(a.height) == BitCast<uint32_t>(b.height);
}

inline std::string Text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

inline std::string Text(const Vec3& v) {
    // Appended in place rather than "(" + ...: g++ 12 warns falsely (-Wrestrict) on the latter.
    std::string out = "(";
    out += Text(v.x);
    out += ", ";
    out += Text(v.y);
    out += ", ";
    out += Text(v.z);
    out += ')';
    return out;
}

// Says once that a node's pose is broken (not a number); false. Out of line: the check that
// comes first runs for every moved collider and body.
[[gnu::cold, gnu::noinline]] inline bool PoseRefused(const SceneNode& n, const Vec3& pos, const Quat& rot,
                                                     bool& warned, const char* what) {
    if (!warned) {
        // A broken rotation also breaks the position derived from it: name the cause.
        const std::string field = Finite(rot) ? "position " + Text(pos) : std::string("rotation");
        Log::Warning("physics: \"" + n.Object().Name() + "\": " + field + " is not a finite number; its " +
                     what + " keeps its last pose");
    }
    warned = true;
    return false;
}

// A node pose Bullet can take; a broken one (not a number) would corrupt the broadphase.
inline bool PoseUsable(const SceneNode& n, const Vec3& pos, const Quat& rot, bool& warned, const char* what) {
    return (Finite(pos) && Finite(rot)) || PoseRefused(n, pos, rot, warned, what);
}

inline Vec3 Abs(const Vec3& v) {
    return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

template <class Slot>
void InsertBySerial(std::vector<Slot*>& list, Slot* s) {
    auto at = std::lower_bound(list.begin(), list.end(), s,
                               [](const Slot* a, const Slot* b) { return a->serial < b->serial; });
    list.insert(at, s);
}

template <class Slot>
void Erase(std::vector<Slot*>& list, Slot* s) {
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

inline Mat4 LocalMatrix(const SceneNode& n) {
    return glm::translate(Mat4(1), n.LocalPosition()) * glm::mat4_cast(n.LocalRotation()) *
           glm::scale(Mat4(1), n.LocalScale());
}

// Pose of `center` on `child` in the frame of `bodyNode`, in world units. Built from the local
// poses in between only, so it stays bit-stable while the body moves.
inline void RelativePose(const SceneNode& child, const SceneNode& bodyNode, const Vec3& center,
                         const Vec3& bodyScale, Vec3& pos, Quat& rot) {
    Mat4 m(1);
    Quat q(1, 0, 0, 0);
    for (const SceneNode* n = &child; n && n != &bodyNode; n = n->Parent()) {
        m = LocalMatrix(*n) * m;
        q = n->LocalRotation() * q;
    }
    pos = Vec3(m * Vec4(center, 1)) * bodyScale;
    rot = glm::normalize(q);
}

}  // namespace engine::physics_detail
