/*
 * Generates repeatable random numbers from one process-wide PCG32 state. Draws go through
 * NextBits, and floats, ranges and points are built on it, so the same seed and the same calls
 * give the same results. Rejection loops make the number of draws vary between calls.
 */
#include "engine/services/Random.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kStream = 0x9E3779B97F4A7C15ULL;
constexpr int kDefaultSeed = 0;

void Step(Random::State& s) {
    s.state = s.state * kMultiplier + s.increment;
}

Random::State StateFromSeed(int seed) {
    Random::State s;
    s.state = 0;
    // The increment must be odd for the generator to reach its full period; SetState forces the
    // low bit for the same reason.
    s.increment = (kStream << 1u) | 1u;
    Step(s);
    // Going through 32 bits first avoids sign extension: seed -1 adds 4294967295.
    s.state += static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed));
    Step(s);
    return s;
}

Random::State& Global() {
    static Random::State state = StateFromSeed(kDefaultSeed);
    return state;
}

// Separate statements fix the draw order as x, y, z.
Vec3 PointInCube() {
    float x = Random::Value() * 2.0f - 1.0f;
    float y = Random::Value() * 2.0f - 1.0f;
    float z = Random::Value() * 2.0f - 1.0f;
    return {x, y, z};
}

}  // namespace

void Random::Seed(int seed) {
    Global() = StateFromSeed(seed);
}
Random::State Random::GetState() {
    return Global();
}

void Random::SetState(const State& state) {
    Global() = state;
    Global().increment |= 1u;
}

void Random::Reset() {
    Seed(kDefaultSeed);
}

std::uint32_t Random::NextBits() {
    State& s = Global();
    std::uint64_t old = s.state;
    Step(s);
    auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rotation = static_cast<std::uint32_t>(old >> 59u);
    // The mask turns a shift by 32, undefined in C++, into 0 when rotation is 0.
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

float Random::UnitFromBits(std::uint32_t bits) {
    // 24 bits fit a float's mantissa exactly, so every step is equal and both ends are reachable.
    return static_cast<float>(bits >> 8u) / 16777215.0f;
}

float Random::Value() {
    return UnitFromBits(NextBits());
}

int Random::Range(int min, int max) {
    // max is exclusive, and an empty range returns min without using a draw.
    if (max <= min) return min;
    auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - static_cast<std::int64_t>(min));
    // Rejecting the short tail keeps every value equally likely.
    std::uint32_t threshold = (0u - span) % span;
    // For a span of 10 the threshold is 2^32 mod 10 = 6; rejecting 0 to 5 leaves 4294967290
    // values, a multiple of 10.
    std::uint32_t bits = NextBits();
    while (bits < threshold)
        bits = NextBits();
    return static_cast<int>(static_cast<std::int64_t>(min) + bits % span);
}

float Random::Range(float min, float max) {
    float t = Value();
    if (t <= 0.0f) return min;
    if (t >= 1.0f) return max;
    // Weighted sum rather than min + (max - min) * t, which overflows for wide ranges.
    float value = min * (1.0f - t) + max * t;
    // Rounding could step just past an end; the bounds are ordered because min may exceed max.
    return std::clamp(value, std::min(min, max), std::max(min, max));
}

Vec3 Random::InsideUnitSphere() {
    // Rejection sampling needs no trigonometry, whose results vary between maths libraries.
    for (;;) {
        Vec3 p = PointInCube();
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
    }
}

Vec2 Random::InsideUnitCircle() {
    for (;;) {
        float x = Value() * 2.0f - 1.0f;
        float y = Value() * 2.0f - 1.0f;
        if (x * x + y * y <= 1.0f) return {x, y};
    }
}

Vec3 Random::OnUnitSphere() {
    for (;;) {
        Vec3 p = PointInCube();
        float lengthSquared = p.x * p.x + p.y * p.y + p.z * p.z;
        // The lower bound avoids dividing by a length near zero.
        if (lengthSquared > 1e-6f && lengthSquared <= 1.0f) return p / std::sqrt(lengthSquared);
    }
}

}  // namespace engine
