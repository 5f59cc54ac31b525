#pragma once
// The global pseudo-random generator: PCG32 (64-bit state, 32-bit output), so a seed gives the
// same numbers on every platform and build. The state can be saved, re-seeded and restored.

#include <cstdint>

#include "engine/core/Types.h"

namespace engine {

class Random {
  public:
    // Plain, copyable generator state; `increment` selects the stream and is always odd.
    struct State {
        std::uint64_t state = 0;
        std::uint64_t increment = 1;
        bool operator==(const State&) const = default;
    };

    static void Seed(int seed);
    static State GetState();
    // An even increment (not a valid stream) is made odd.
    static void SetState(const State& state);
    // Back to the state every process starts with.
    static void Reset();

    // In [min, max); min when max <= min.
    static int Range(int min, int max);
    // In [min, max], both ends included (either order).
    static float Range(float min, float max);
    // In [0, 1], both ends included.
    static float Value();
    static Vec3 InsideUnitSphere();
    static Vec2 InsideUnitCircle();
    static Vec3 OnUnitSphere();

    // The next 32 raw bits.
    static std::uint32_t NextBits();
    // How Value() maps raw bits onto [0, 1]: the top 24 bits, evenly spaced, 0 and ~0 give 0 and 1.
    static float UnitFromBits(std::uint32_t bits);
};

}  // namespace engine
