/*
 * Checks the global random generator for repeatable sequences, exact range limits and an even
 * spread of points. All draws advance one shared state, so the tests fix that state with Seed or
 * SetState and then compare what comes out. Sequences are compared as raw bits, ranges by drawing
 * many times, and the range ends by states chosen to give the smallest and largest output word.
 */
#include "engine/services/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace engine {
namespace {

class RandomTest : public ::testing::Test {
  protected:
    void SetUp() override { Random::Reset(); }
    void TearDown() override { Random::Reset(); }
};

// Copies the bytes, since reading a float through an integer pointer is undefined behaviour.
// Comparing bits is exact and even tells 0.0 from -0.0.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One draw of every kind, as raw bits, so sequences compare exactly.
std::vector<std::uint32_t> DrawMixed(int rounds) {
    // Each round adds 11 words: one integer, two single floats and eight coordinates. The separate
    // statements fix the order of the draws, which matters because every draw moves the shared
    // state on.
    std::vector<std::uint32_t> out;
    for (int i = 0; i < rounds; ++i) {
        out.push_back(static_cast<std::uint32_t>(Random::Range(-50, 50)));
        out.push_back(Bits(Random::Range(-2.5f, 7.0f)));
        out.push_back(Bits(Random::Value()));
        Vec3 sphere = Random::InsideUnitSphere();
        Vec2 circle = Random::InsideUnitCircle();
        Vec3 on = Random::OnUnitSphere();
        for (float f : {sphere.x, sphere.y, sphere.z, circle.x, circle.y, on.x, on.y, on.z})
            out.push_back(Bits(f));
    }
    return out;
}

TEST_F(RandomTest, SaveSeedRestoreLeavesTheGlobalSequenceUnchanged) {
    Random::Seed(42);
    std::vector<std::uint32_t> uninterrupted = DrawMixed(20);

    Random::Seed(42);
    std::vector<std::uint32_t> interrupted = DrawMixed(10);
    // Saved after round 10 of 20. Seeding with 7 and drawing five rounds moves the state
    // elsewhere; SetState must bring it back so that the next ten rounds equal rounds 11 to 20 of
    // the first run.
    Random::State saved = Random::GetState();
    Random::Seed(7);
    std::vector<std::uint32_t> local = DrawMixed(5);
    Random::SetState(saved);
    std::vector<std::uint32_t> rest = DrawMixed(10);
    interrupted.insert(interrupted.end(), rest.begin(), rest.end());

    EXPECT_EQ(interrupted, uninterrupted);
    Random::Seed(42);
    EXPECT_NE(DrawMixed(5), local) << "the local seed must really change the numbers";
}

TEST_F(RandomTest, SameSeedGivesTheSameNumbersOnEveryPlatform) {
    Random::Seed(3);
    std::vector<std::uint32_t> first = DrawMixed(8);
    Random::Seed(3);
    EXPECT_EQ(DrawMixed(8), first);
    Random::Seed(4);
    EXPECT_NE(DrawMixed(8), first);

    // PCG32 outputs, computed independently; saved replays depend on them never changing.
    Random::Seed(12345);
    for (std::uint32_t expected : {0x39af31e9u, 0x8b087073u, 0xe71d3361u, 0xa3cc14d8u})
        EXPECT_EQ(Random::NextBits(), expected);
}

TEST_F(RandomTest, IntegerRangeExcludesMaxAndCoversEveryValue) {
    struct Case {
        int min, max;
    };
    for (Case c :
         {Case{0, 5}, Case{-3, 3}, Case{10, 11}, Case{INT_MIN, INT_MIN + 4}, Case{INT_MAX - 4, INT_MAX}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        std::set<int> seen;
        // The widest case has six values, so 2000 draws miss one of them with negligible
        // probability.
        for (int i = 0; i < 2000; ++i) {
            int value = Random::Range(c.min, c.max);
            ASSERT_GE(value, c.min);
            ASSERT_LT(value, c.max);
            seen.insert(value);
        }
        // All draws are inside [min, max), so a count of max - min means that each value appeared.
        // The subtraction is done in long long, where it can't overflow for any pair of ints.
        EXPECT_EQ(static_cast<long long>(seen.size()), static_cast<long long>(c.max) - c.min);
    }
    // An empty or reversed integer range returns min: (5, -3) gives 5 and the ends are not
    // swapped.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, -3), 5);
    // The widest range must neither overflow nor leave half of it out.
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        int value = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(value, INT_MAX);
        (value < 0 ? negative : positive) = true;
    }
    EXPECT_TRUE(negative && positive);
}

TEST_F(RandomTest, FloatRangeStaysWithinBothEnds) {
    struct Case {
        float min, max;
    };
    for (Case c : {Case{0.0f, 1.0f}, Case{-2.5f, 7.25f}, Case{0.1f, 0.3f}, Case{1000.0f, 1000.001f},
                   Case{5.0f, -5.0f}, Case{-3.0e38f, 3.0e38f}, Case{2.0f, 2.0f}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "]");
        // Float ranges may be reversed, as in {5, -5}, so the ends are sorted before checking.
        float lo = std::min(c.min, c.max), hi = std::max(c.min, c.max);
        float smallest = hi, largest = lo;
        for (int i = 0; i < 5000; ++i) {
            float value = Random::Range(c.min, c.max);
            // For -3e38 to 3e38 the width is 6e38, above the largest float of about 3.4e38.
            // Computing max - min in float would give infinity.
            ASSERT_TRUE(std::isfinite(value));
            ASSERT_GE(value, lo);
            ASSERT_LE(value, hi);
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
        // Spread over the range, not stuck at one end.
        EXPECT_LE(smallest, lo + (hi - lo) * 0.01f);
        EXPECT_GE(largest, hi - (hi - lo) * 0.01f);
    }
}

TEST_F(RandomTest, FloatRangeAndValueReachBothEnds) {
    // PCG32 outputs 0 from state 0, and all ones from state bits 41..58 (rotation 0).
    const Random::State lowest{0, 1};
    // Traced through PCG32: the state shifted right by 18 has bits 23..40 set, and the xor with
    // the state sets 23..58. Shifting right by 27 leaves 32 ones, and the rotation, taken from
    // bits 59..63, is 0.
    const Random::State highest{((1ULL << 59) - 1) & ~((1ULL << 41) - 1), 1};
    Random::SetState(lowest);
    EXPECT_EQ(Random::NextBits(), 0u);
    Random::SetState(highest);
    EXPECT_EQ(Random::NextBits(), 0xFFFFFFFFu);

    struct Case {
        float min, max;
    };
    for (Case c : {Case{0.1f, 0.3f}, Case{-2.5f, 7.25f}, Case{5.0f, -5.0f}, Case{-3.0e38f, 3.0e38f}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "]");
        // The state is set again before each draw because the previous draw advanced it. The
        // lowest word gives min and the highest gives max, also when reversed: {5, -5} runs from 5
        // to -5.
        Random::SetState(lowest);
        EXPECT_EQ(Random::Range(c.min, c.max), c.min);
        Random::SetState(highest);
        EXPECT_EQ(Random::Range(c.min, c.max), c.max);
    }
    Random::SetState(lowest);
    EXPECT_EQ(Random::Value(), 0.0f);
    Random::SetState(highest);
    EXPECT_EQ(Random::Value(), 1.0f);
    // Words 0x100 away from either extreme already fall strictly between 0 and 1.
    EXPECT_LT(Random::UnitFromBits(0xFFFFFEFFu), 1.0f);
    EXPECT_GT(Random::UnitFromBits(0x100u), 0.0f);
}

TEST_F(RandomTest, EvenIncrementIsMadeAValidStream) {
    // The generator's step needs an odd increment to reach its full period, so an even one such as
    // 8 must not be stored as it is.
    Random::SetState({123, 8});
    EXPECT_EQ(Random::GetState().increment % 2, 1u);
}

TEST_F(RandomTest, PointsLieInTheirShapesAndSpreadOverThem) {
    Vec3 insideSum{0}, onSum{0};
    Vec2 circleSum{0};
    float insideFarthest = 0, circleFarthest = 0;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        Vec3 inside = Random::InsideUnitSphere();
        Vec2 circle = Random::InsideUnitCircle();
        Vec3 on = Random::OnUnitSphere();
        ASSERT_LE(glm::length(inside), 1.0f + 1e-6f);
        ASSERT_LE(glm::length(circle), 1.0f + 1e-6f);
        ASSERT_NEAR(glm::length(on), 1.0f, 1e-5f);
        insideSum += inside;
        circleSum += circle;
        onSum += on;
        insideFarthest = std::max(insideFarthest, glm::length(inside));
        circleFarthest = std::max(circleFarthest, glm::length(circle));
    }
    // The average of evenly spread points lies near the centre. For 4000 points on the sphere its
    // typical length is about 0.016, so 0.05 leaves room for chance while a lean to one side would
    // show.
    EXPECT_LT(glm::length(insideSum / float(kDraws)), 0.05f);
    EXPECT_LT(glm::length(circleSum / float(kDraws)), 0.05f);
    EXPECT_LT(glm::length(onSum / float(kDraws)), 0.05f);
    // In an even spread about 14% of the ball's volume and 10% of the disc's area lie beyond
    // radius 0.95, so hundreds of the 4000 draws should land there.
    EXPECT_GT(insideFarthest, 0.95f);
    EXPECT_GT(circleFarthest, 0.95f);
}

}  // namespace
}  // namespace engine
