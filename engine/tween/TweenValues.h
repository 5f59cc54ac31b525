#pragma once
// Value arithmetic of the tween steppers, and the step that writes a tween's value; shared by the
// tween and sequence steppers so both inline it. Only engine/tween/*.cpp include this.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Math.h"
#include "engine/tween/TweenStorage.h"

namespace engine {
namespace tween_detail {

inline bool TargetGone(Handle liveness) {
    return liveness && HandleRegistry::Resolve(liveness) == nullptr;
}

inline int Components(ValueKind kind) {
    switch (kind) {
        case ValueKind::Float:
            return 1;
        case ValueKind::Vec2:
            return 2;
        case ValueKind::Vec3:
            return 3;
        default:
            return 4;
    }
}

inline Quat LoadQuat(const float* v) {
    return ValueTraits<Quat>::Load(v);
}
inline void StoreQuat(const Quat& q, float* out) {
    ValueTraits<Quat>::Store(q, out);
}

inline Quat SafeNormalize(const Quat& q) {
    const float len2 = glm::dot(q, q);
    return len2 > 1e-12f ? q / std::sqrt(len2) : glm::identity<Quat>();
}

// The rotation q repeated `times` times.
inline Quat QuatPower(Quat q, float times) {
    q = SafeNormalize(q);
    if (q.w < 0) q = -q;
    const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    if (s < 1e-7f) return glm::identity<Quat>();
    const float angle = 2.0f * std::acos(std::min(q.w, 1.0f));
    return glm::angleAxis(angle * times, Vec3(q.x, q.y, q.z) / s);
}

// `inc` whole cycles already played (incremental loops) shift the value by inc times the change.
// Weights (1-e, e) keep both ends exact.
template <int N>
inline void Mix(const float* from, const float* to, float e, float inc, float* out) {
    for (int i = 0; i < N; ++i)
        out[i] = from[i] * (1.0f - e) + to[i] * e + inc * (to[i] - from[i]);
}

// The turn `step` repeated `inc` times (the cycles played), kept until the count changes: the
// same value as working it out at every step.
template <class Step>
inline Quat Repeated(CycleTurn& kept, float inc, Step step) {
    if (kept.cycles != inc) {
        StoreQuat(QuatPower(step(), inc), kept.turn);
        kept.cycles = inc;
    }
    return LoadQuat(kept.turn);
}

// The kinds other than Float, whose ends TweenCold keeps.
inline void Interpolate(ValueKind kind, const ValueEnds& t, float e, float inc, CycleTurn& kept, float* out) {
    const float w = 1.0f - e;
    switch (kind) {
        case ValueKind::Float:
            return Mix<1>(t.from, t.to, e, inc, out);
        case ValueKind::Vec2:
            return Mix<2>(t.from, t.to, e, inc, out);
        case ValueKind::Vec3:
            return Mix<3>(t.from, t.to, e, inc, out);
        case ValueKind::Vec4:
            return Mix<4>(t.from, t.to, e, inc, out);
        case ValueKind::Quat: {
            const Quat a = LoadQuat(t.from);
            const Quat b = LoadQuat(t.to);
            Quat q = e == 0.0f ? a : e == 1.0f ? b : glm::slerp(a, b, e);
            if (inc != 0.0f) q = Repeated(kept, inc, [&] { return b * glm::inverse(a); }) * q;
            StoreQuat(q, out);
            return;
        }
        case ValueKind::EulerFast:
        case ValueKind::EulerBeyond360: {
            Vec3 euler;
            for (int i = 0; i < 3; ++i)
                euler[i] = t.from[i] * w + t.to[i] * e + inc * (t.to[i] - t.from[i]);
            StoreQuat(EulerToQuat(euler), out);
            return;
        }
        case ValueKind::EulerLocalAdd: {
            const Vec3 delta(t.to[0], t.to[1], t.to[2]);
            Quat added = EulerToQuat(delta * e);
            if (inc != 0.0f) added = Repeated(kept, inc, [&] { return EulerToQuat(delta); }) * added;
            StoreQuat(LoadQuat(t.from) * added, out);
            return;
        }
    }
}

}  // namespace tween_detail

inline void TweenManager::Storage::ApplyAt(TweenRecord& t, float u) {
    bool backward = false;
    float inc = 0.0f;
    tween_detail::CycleTurn* kept = nullptr;
    if (t.flags & (tween_detail::kYoyo | tween_detail::kIncremental)) {
        tween_detail::TweenCold& cold = Cold(t);
        kept = &cold.cycleTurn;
        const int64_t k = cold.cycle;
        backward = (t.flags & tween_detail::kYoyo) && (k & 1);
        inc = (t.flags & tween_detail::kIncremental) ? static_cast<float>(k) : 0.0f;
    }
    const float e = Evaluate(t.ease, backward ? 1.0f - u : u);
    float out[4];
    if (t.kind == tween_detail::ValueKind::Float) {  // the common case, kept free of the general switch
        tween_detail::Mix<1>(&t.from, &t.to, e, inc, out);
    } else {
        tween_detail::CycleTurn unused;  // read only while inc != 0, when `kept` is set
        tween_detail::Interpolate(t.kind, Ends(t), e, inc, kept ? *kept : unused, out);
    }
    if (t.flags & tween_detail::kDirect) {
        float* target;
        std::memcpy(&target, t.set.storage, sizeof target);
        std::memcpy(target, out, sizeof(float) * static_cast<size_t>(tween_detail::Components(t.kind)));
    } else {
        t.set(out);
    }
}

}  // namespace engine
