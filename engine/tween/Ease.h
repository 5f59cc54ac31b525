/*
 * Turns an ease, chosen at compile time or at run time, into eased progress. Evaluate hands a
 * run-time ease to WithEase, whose switch calls the given functor with that ease as a template
 * argument; the functor then runs EvaluateAs, which clamps t and compiles down to a single curve.
 * A loop over many values can sit inside the functor, so the switch runs once instead of per
 * value. The curve functions do not clamp t to the range themselves, so direct callers must keep
 * it in [0, 1]. No state is kept between calls.
 */
#pragma once
// Easing curves as pure functions of normalised time t in [0, 1]. Each maps 0 to 0 and 1 to 1;
// the back curves overshoot in between.

#include <cmath>
#include <cstdint>

#include "engine/core/EnumNames.h"

namespace engine {

// A new ease also needs a row in EnumNames, a line in EvaluateAs and a case in WithEase. Without
// either of the last two it silently runs as Linear.
enum class Ease : uint8_t {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The unnamed parameter only selects the overload by its type; its value is not read.
inline EnumNameList EnumNames(Ease) {
    static constexpr EnumName names[] = {
        {"Linear", Ease::Linear},           {"InQuad", Ease::InQuad},     {"OutQuad", Ease::OutQuad},
        {"InOutQuad", Ease::InOutQuad},     {"InCubic", Ease::InCubic},   {"OutCubic", Ease::OutCubic},
        {"InOutCubic", Ease::InOutCubic},   {"InSine", Ease::InSine},     {"OutSine", Ease::OutSine},
        {"InOutSine", Ease::InOutSine},     {"InExpo", Ease::InExpo},     {"OutExpo", Ease::OutExpo},
        {"InOutExpo", Ease::InOutExpo},     {"InBack", Ease::InBack},     {"OutBack", Ease::OutBack},
        {"InOutBack", Ease::InOutBack},     {"InBounce", Ease::InBounce}, {"OutBounce", Ease::OutBounce},
        {"InOutBounce", Ease::InOutBounce},
    };
    return names;
}

namespace ease_detail {
constexpr float kHalfPi = 1.57079632679489662f;
constexpr float kPi = 3.14159265358979324f;
constexpr float kBack = 1.70158f;
// InOutBack halves the height of each half, so it needs a larger constant to overshoot as far:
// with about 2.595 the dip is 0.2, halved to 0.1, the same as InBack gets from kBack.
constexpr float kBackInOut = kBack * 1.525f;
}  // namespace ease_detail

inline float EaseLinear(float t) {
    return t;
}
inline float EaseInQuad(float t) {
    return t * t;
}
inline float EaseOutQuad(float t) {
    // Equals 1 - (1 - t)^2, multiplied out: t = 0.5 gives 0.75.
    return t * (2.0f - t);
}
inline float EaseInOutQuad(float t) {
    const float u = 1.0f - t;
    // Both branches give 0.5 at t = 0.5, so the halves join without a jump.
    return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
}
inline float EaseInCubic(float t) {
    return t * t * t;
}
inline float EaseOutCubic(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}
inline float EaseInOutCubic(float t) {
    const float u = 1.0f - t;
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
}
inline float EaseInSine(float t) {
    return 1.0f - std::cos(t * ease_detail::kHalfPi);
}
inline float EaseOutSine(float t) {
    return std::sin(t * ease_detail::kHalfPi);
}
inline float EaseInOutSine(float t) {
    return 0.5f * (1.0f - std::cos(t * ease_detail::kPi));
}
// The exponential curves never quite reach their ends; they are pinned there.
inline float EaseInExpo(float t) {
    // Unpinned, t = 0 would give 2^-10, about 0.001. The other end needs no pin, as 2^0 is exactly
    // 1.
    return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
}
inline float EaseOutExpo(float t) {
    return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
}
inline float EaseInOutExpo(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
}
inline float EaseInBack(float t) {
    using ease_detail::kBack;
    // Negative until t = kBack / (kBack + 1), about 0.63, with its lowest value, about -0.1, near
    // t = 0.42.
    return t * t * ((kBack + 1.0f) * t - kBack);
}
inline float EaseOutBack(float t) {
    using ease_detail::kBack;
    const float u = t - 1.0f;
    // InBack turned round in time and value: u runs from -1 to 0, and the curve peaks at about 1.1
    // near t = 0.58.
    return 1.0f + u * u * ((kBack + 1.0f) * u + kBack);
}
inline float EaseInOutBack(float t) {
    constexpr float c = ease_detail::kBackInOut;
    if (t < 0.5f) {
        const float u = 2.0f * t;
        return 0.5f * u * u * ((c + 1.0f) * u - c);
    }
    // Here u runs from -1 at the middle to 0 at the end; at u = -1 the result is 0.5, meeting the
    // first half.
    const float u = 2.0f * t - 2.0f;
    return 0.5f * (u * u * ((c + 1.0f) * u + c) + 2.0f);
}
inline float EaseOutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    // Four parabolas of equal steepness meet at the value 1. Since n equals d * d, this first one
    // reaches 1 exactly at t = 1 / d, about 0.364.
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        // Moves t to be relative to the bottom of this bounce, where the value is 0.75. At both
        // edges t is 0.5 / d from it, adding 0.25 to reach 1; the later bounces work alike with
        // smaller dips.
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
inline float EaseInBounce(float t) {
    return 1.0f - EaseOutBounce(1.0f - t);
}
inline float EaseInOutBounce(float t) {
    // Each half squeezes a full bounce into half the time and height: t = 0.25 gives 0.5 * (1 -
    // EaseOutBounce(0.5)), about 0.117.
    return t < 0.5f ? 0.5f * (1.0f - EaseOutBounce(1.0f - 2.0f * t))
                    : 0.5f * (1.0f + EaseOutBounce(2.0f * t - 1.0f));
}

// Eased progress for t, clamped to [0, 1]. The ends are exact, so a finished tween lands on its
// end value to the bit whatever rounding the curve's formula has.
template <Ease E>
[[gnu::always_inline]] inline float EvaluateAs(float t) {
    if (!(t > 0.0f)) return 0.0f;  // also catches NaN
    if (t >= 1.0f) return 1.0f;
    if constexpr (E == Ease::Linear) return t;
    if constexpr (E == Ease::InQuad) return EaseInQuad(t);
    if constexpr (E == Ease::OutQuad) return EaseOutQuad(t);
    if constexpr (E == Ease::InOutQuad) return EaseInOutQuad(t);
    if constexpr (E == Ease::InCubic) return EaseInCubic(t);
    if constexpr (E == Ease::OutCubic) return EaseOutCubic(t);
    if constexpr (E == Ease::InOutCubic) return EaseInOutCubic(t);
    if constexpr (E == Ease::InSine) return EaseInSine(t);
    if constexpr (E == Ease::OutSine) return EaseOutSine(t);
    if constexpr (E == Ease::InOutSine) return EaseInOutSine(t);
    if constexpr (E == Ease::InExpo) return EaseInExpo(t);
    if constexpr (E == Ease::OutExpo) return EaseOutExpo(t);
    if constexpr (E == Ease::InOutExpo) return EaseInOutExpo(t);
    if constexpr (E == Ease::InBack) return EaseInBack(t);
    if constexpr (E == Ease::OutBack) return EaseOutBack(t);
    if constexpr (E == Ease::InOutBack) return EaseInOutBack(t);
    if constexpr (E == Ease::InBounce) return EaseInBounce(t);
    if constexpr (E == Ease::OutBounce) return EaseOutBounce(t);
    if constexpr (E == Ease::InOutBounce) return EaseInOutBounce(t);
    // Reached only when E is none of the eases above.
    return t;
}

// Calls f.template operator()<E>() for the ease given at run time: code specialised by ease.
template <class F>
[[gnu::always_inline]] inline decltype(auto) WithEase(Ease ease, F&& f) {
// Every instantiation of f must return the same type, because decltype(auto) deduces one return
// type from all the cases.
#define ENGINE_EASE_CASE(name) \
    case Ease::name:           \
        return f.template operator()<Ease::name>();
    switch (ease) {
        ENGINE_EASE_CASE(Linear)
        ENGINE_EASE_CASE(InQuad)
        ENGINE_EASE_CASE(OutQuad)
        ENGINE_EASE_CASE(InOutQuad)
        ENGINE_EASE_CASE(InCubic)
        ENGINE_EASE_CASE(OutCubic)
        ENGINE_EASE_CASE(InOutCubic)
        ENGINE_EASE_CASE(InSine)
        ENGINE_EASE_CASE(OutSine)
        ENGINE_EASE_CASE(InOutSine)
        ENGINE_EASE_CASE(InExpo)
        ENGINE_EASE_CASE(OutExpo)
        ENGINE_EASE_CASE(InOutExpo)
        ENGINE_EASE_CASE(InBack)
        ENGINE_EASE_CASE(OutBack)
        ENGINE_EASE_CASE(InOutBack)
        ENGINE_EASE_CASE(InBounce)
        ENGINE_EASE_CASE(OutBounce)
        ENGINE_EASE_CASE(InOutBounce)
    }
#undef ENGINE_EASE_CASE
    // Serves a value outside the enumerators, such as one cast from a bad integer. Keeping it out
    // of a default label lets compiler switch warnings point out a missing case.
    return f.template operator()<Ease::Linear>();
}

[[gnu::always_inline]] inline float Evaluate(Ease ease, float t) {
    return WithEase(ease, [t]<Ease E>() { return EvaluateAs<E>(t); });
}

}  // namespace engine
