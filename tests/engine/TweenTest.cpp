/*
 * Drives a TweenManager by hand and compares the tweened values with numbers worked out
 * beforehand. A test binds local variables, chains settings onto the returned tween or sequence,
 * then calls Update with a game and a real time step, so no test waits on a clock. The cases go
 * from the ease curves to single tweens, clocks, sequences, killing, callbacks that change the
 * running set, and rotations. Most step sizes are binary fractions, which keeps sums of time
 * exact. Handles live in a registry outside the manager, and unregistering one stands for the
 * death of its owner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

using namespace engine;

namespace {

// Binds a float the way typed shortcuts bind a component field: pointer-capturing lambdas.
Tween TweenFloat(TweenManager& tweens, float& value, float end, float duration) {
    // The address doubles as the target key, and the empty Handle means there is no owner whose
    // life is checked. The variable therefore has to stay in place for as long as the tween runs.
    float* p = &value;
    return tweens.To(
        p, Handle{}, [p] { return *p; }, [p](float v) { *p = v; }, end, duration);
}

Tween TweenQuat(TweenManager& tweens, Quat& q, const Vec3& endEuler, float duration, RotateMode mode) {
    Quat* p = &q;
    return tweens.Rotate(
        p, Handle{}, [p] { return *p; }, [p](const Quat& v) { *p = v; }, endEuler, duration, mode);
}

// Game and real time advance alike, in steps of `step`, until `until` seconds have passed.
void RunTo(TweenManager& tweens, float& now, float until, float step) {
    // The caller's clock is carried on from call to call, and the last step is cut short to land
    // on `until`: from 0 to 0.375 in steps of 0.25 gives 0.25, then 0.125. The small margin
    // prevents an extra sliver of a step left by rounding.
    while (now + 1e-6f < until) {
        const float dt = std::min(step, until - now);
        tweens.Update(dt, dt);
        now += dt;
    }
}

// A time counted from the start of the test, and the value expected once the clock has reached it.
struct Sample {
    float time;
    float value;
};

// ---- eases

constexpr Ease kAllEases[] = {Ease::Linear,    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
                              Ease::InCubic,   Ease::OutCubic,  Ease::InOutCubic, Ease::InSine,
                              Ease::OutSine,   Ease::InOutSine, Ease::InExpo,     Ease::OutExpo,
                              Ease::InOutExpo, Ease::InBack,    Ease::OutBack,    Ease::InOutBack,
                              Ease::InBounce,  Ease::OutBounce, Ease::InOutBounce};

// Times outside 0 to 1 are held at the ends, and the ends are compared exactly, since a finished
// tween must rest on its end value.
TEST(TweenEase, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease ease : kAllEases) {
        SCOPED_TRACE(static_cast<int>(ease));
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
        EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.5f), 1.0f);
        // The curve itself meets its ends: no jump where Evaluate pins them.
        EXPECT_NEAR(Evaluate(ease, 1e-4f), 0.0f, 2e-3f);
        // The tolerance leaves room for the exponential curves, which come near their ends without
        // meeting them: InExpo at 0.0001 is about 2^-10, or 0.00098.
        EXPECT_NEAR(Evaluate(ease, 1.0f - 1e-4f), 1.0f, 2e-3f);
    }
}

// Pairs an enum value with the plain function for the same curve, so that the number and the
// mapping from one to the other are checked together.
struct EaseCase {
    Ease ease;
    float (*curve)(float);
    float t;
    float expected;
};

TEST(TweenEase, MidValues) {
    // InOut curves are sampled at a quarter or three quarters, because all of them pass through
    // 0.5 half-way. InOutBounce at 0.75 is 0.5 + 0.5 x OutBounce(0.5) = 0.5 + 0.3828125. The Back
    // values below 0 or above 1 are intended overshoot.
    const EaseCase cases[] = {
        {Ease::Linear, EaseLinear, 0.3f, 0.3f},
        {Ease::InQuad, EaseInQuad, 0.5f, 0.25f},
        {Ease::OutQuad, EaseOutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, EaseInOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, EaseInOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, EaseInCubic, 0.5f, 0.125f},
        {Ease::OutCubic, EaseOutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, EaseInOutCubic, 0.25f, 0.0625f},
        {Ease::InSine, EaseInSine, 0.5f, 0.29289322f},
        {Ease::OutSine, EaseOutSine, 0.5f, 0.70710678f},
        {Ease::InOutSine, EaseInOutSine, 0.25f, 0.14644661f},
        {Ease::InExpo, EaseInExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, EaseOutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, EaseInOutExpo, 0.25f, 0.015625f},
        {Ease::InBack, EaseInBack, 0.5f, -0.0876975f},
        {Ease::OutBack, EaseOutBack, 0.5f, 1.0876975f},
        {Ease::InOutBack, EaseInOutBack, 0.25f, -0.0996818f},
        {Ease::OutBounce, EaseOutBounce, 0.2f, 0.3025f},
        {Ease::OutBounce, EaseOutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, EaseInBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, EaseInOutBounce, 0.75f, 0.8828125f},
    };
    for (const EaseCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(c.curve(c.t), c.expected, 1e-5f);
        // Compared exactly, since Evaluate has to give the same result as the function, not merely
        // a close one.
        EXPECT_EQ(Evaluate(c.ease, c.t), c.curve(c.t));
    }
}

// ---- single tweens

TEST(Tween, DefaultEaseIsOutQuadAndEndIsExact) {
    TweenManager tweens;
    float v = 0.1f;
    const TweenId id = TweenFloat(tweens, v, 0.3f, 1.0f);
    tweens.Update(0.5f, 0.5f);
    // OutQuad half-way is 1 - 0.5 x 0.5 = 0.75 of the distance from 0.1 to 0.3.
    EXPECT_NEAR(v, 0.1f + 0.2f * 0.75f, 1e-6f);
    tweens.Update(0.5f, 0.5f);
    // An exact match: start plus difference could round to a neighbour of 0.3, so the end value
    // itself has to be written.
    EXPECT_EQ(v, 0.3f);
    EXPECT_FALSE(tweens.IsActive(id));
}

// `relative` makes the end an offset from the start value, and `from` runs from the given value
// back to the one found.
struct DelayCase {
    const char* name;
    float delay;
    bool relative;
    bool from;
    std::vector<Sample> samples;  // after someone else set the value to 4 at t = 0.25
};

TEST(Tween, StartValueIsReadWhenTheDelayEnds) {
    // The start found is 4. Relative ends at 4 + 10 = 14, and "from" runs 10 to 4. With a delay of
    // 0.3 and frames of 0.125, the frame that reaches 0.375 plays the 0.075 s left over: 4 + 6 x
    // 0.075 = 4.45.
    const DelayCase cases[] = {
        {"plain", 0.5f, false, false, {{0.5f, 4.0f}, {1.0f, 7.0f}, {1.5f, 10.0f}}},
        {"relative", 0.5f, true, false, {{0.5f, 4.0f}, {1.0f, 9.0f}, {1.5f, 14.0f}}},
        {"from", 0.5f, false, true, {{0.5f, 10.0f}, {1.0f, 7.0f}, {1.5f, 4.0f}}},
        {"delay ends mid-frame", 0.3f, false, false, {{0.375f, 4.45f}, {0.5f, 5.2f}, {1.375f, 10.0f}}},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        float v = 0.0f;
        Tween t = TweenFloat(tweens, v, 10.0f, 1.0f)
                      .SetEase(Ease::Linear)
                      .SetDelay(c.delay)
                      .SetRelative(c.relative);
        // The result is dropped, so From has to change the running tween itself and not a copy of
        // its settings.
        if (c.from) t.From();
        float now = 0.0f;
        RunTo(tweens, now, 0.25f, 0.25f);
        EXPECT_EQ(v, 0.0f) << "touched during the delay";
        // Another writer moves the value during the delay. A tween that had read its start on
        // creation would begin from 0 and miss the samples.
        v = 4.0f;
        for (const Sample& s : c.samples) {
            RunTo(tweens, now, s.time, 0.125f);
            EXPECT_NEAR(v, s.value, 1e-5f) << "t=" << s.time;
        }
        EXPECT_FALSE(tweens.IsActive(t));
    }
}

struct LoopCase {
    const char* name;
    int loops;
    LoopType type;
    Ease ease;
    float step;
    std::vector<Sample> samples;
    // The end falls on the frame that completes the last cycle, so it can lie past the cycles' own
    // length: 3.375 for 3 s of play in frames of 1.125.
    float endTime;  // < 0: still running after the samples
};

TEST(Tween, LoopsAtSampledTimes) {
    // Frames of 1.125 are longer than a cycle, and the rest carries over: 1.125 is 0.125 into the
    // second cycle, so 1.25. Yoyo mirrors time, not value: with OutQuad, 1.25 reads the curve at
    // 0.75, giving 9.375, where mirroring the value would give 5.625. In the endless case cycle 10
    // is even and runs forwards, cycle 11 backwards.
    const LoopCase cases[] = {
        {"restart",
         3,
         LoopType::Restart,
         Ease::Linear,
         0.25f,
         {{0.5f, 5}, {1.5f, 5}, {2.25f, 2.5f}, {3, 10}},
         3},
        {"restart, several cycles a frame",
         3,
         LoopType::Restart,
         Ease::Linear,
         1.125f,
         {{1.125f, 1.25f}, {2.25f, 2.5f}, {3.375f, 10}},
         3.375f},
        {"yoyo",
         2,
         LoopType::Yoyo,
         Ease::Linear,
         0.25f,
         {{0.5f, 5}, {1.25f, 7.5f}, {1.75f, 2.5f}, {2, 0}},
         2},
        {"yoyo mirrors the ease",
         2,
         LoopType::Yoyo,
         Ease::OutQuad,
         0.25f,
         {{0.25f, 4.375f}, {1.25f, 9.375f}},
         -1},
        {"incremental",
         3,
         LoopType::Incremental,
         Ease::Linear,
         0.25f,
         {{0.5f, 5}, {1.5f, 15}, {2.5f, 25}, {3, 30}},
         3},
        {"endless yoyo", -1, LoopType::Yoyo, Ease::Linear, 0.25f, {{10.25f, 2.5f}, {11.25f, 7.5f}}, -1},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        float v = 0.0f;
        const TweenId id = TweenFloat(tweens, v, 10.0f, 1.0f).SetEase(c.ease).SetLoops(c.loops, c.type);
        float now = 0.0f;
        for (const Sample& s : c.samples) {
            RunTo(tweens, now, s.time, c.step);
            EXPECT_NEAR(v, s.value, 1e-4f) << "t=" << s.time;
            // Active until the end time and dead from the sample that reaches it; a negative end
            // time expects it to be alive at all samples.
            EXPECT_EQ(tweens.IsActive(id), c.endTime < 0 || s.time < c.endTime) << "t=" << s.time;
        }
    }
}

TEST(Tween, TypedValuesInterpolatePerComponent) {
    TweenManager tweens;
    Vec3 p(0, 0, 0);
    Color c(0, 0, 0, 1);
    Quat q = glm::identity<Quat>();
    tweens.To([&p] { return p; }, [&p](const Vec3& v) { p = v; }, Vec3(2, 4, -8), 1.0f).SetEase(Ease::Linear);
    tweens.To([&c] { return c; }, [&c](const Color& v) { c = v; }, Color(1, 0.5f, 0, 0), 1.0f)
        .SetEase(Ease::Linear);
    const Quat end = glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0));
    tweens.To([&q] { return q; }, [&q](const Quat& v) { q = v; }, end, 1.0f).SetEase(Ease::Linear);
    tweens.Update(0.5f, 0.5f);
    // Halves of these numbers have exact float forms, so equality holds here without a tolerance.
    EXPECT_EQ(p, Vec3(1, 2, -4));
    EXPECT_EQ(c, Color(0.5f, 0.25f, 0, 0.5f));
    // A quaternion and its negative are the same rotation, hence the absolute value; a dot product
    // of 1 means the two agree.
    EXPECT_NEAR(std::abs(glm::dot(q, glm::angleAxis(glm::radians(45.0f), Vec3(0, 1, 0)))), 1.0f, 1e-6f);
}

// Tweens written in place, and tweens in mid-cycle (which the frame steps on a shorter path),
// must land on exactly the values of the general step: here forced by an OnUpdate callback.
struct InPlaceCase {
    const char* name;
    LoopType loop;
    bool realTime;
};
// gtest finds this by the parameter's type and prints the name instead of the raw bytes. It has to
// stay in the same namespace as the struct for that lookup to work.
void PrintTo(const InPlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class TweenInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(TweenInPlace, MatchesTheGeneralStepBitForBitForEveryEase) {
    const InPlaceCase& c = GetParam();
    for (Ease ease : kAllEases) {
        SCOPED_TRACE(static_cast<int>(ease));
        TweenManager tweens;
        // `f` is written through its address, `fSet` through a getter and setter, and `fRef`
        // through the same pair with an OnUpdate callback that forces the general step. All three
        // start at 1 and must remain equal.
        float f = 1, fRef = 1, fSet = 1;
        Vec3 v(1, 2, 3), vRef(1, 2, 3);
        Color col(0, 0, 0, 1), colRef(0, 0, 0, 1);
        auto configure = [&](Tween t) {
            // The delay of 0.05 makes the first active frame begin in mid-frame, so that the
            // leftover time is compared as well.
            t.SetEase(ease).SetLoops(-1, c.loop).SetDelay(0.05f).SetUpdate(c.realTime);
        };
        // Interleaved kinds, so the runs of alike tweens are short.
        configure(tweens.To(&f, 5.0f, 0.3f));
        configure(tweens.To(&v, Vec3(-4, 0.5f, 9), 0.3f));
        configure(TweenFloat(tweens, fSet, 5.0f, 0.3f));
        configure(tweens.To(&col, Color(1, 0.5f, 0.25f, 0), 0.3f));
        configure(TweenFloat(tweens, fRef, 5.0f, 0.3f).OnUpdate([] {}));
        configure(
            tweens.To([&vRef] { return vRef; }, [&vRef](const Vec3& x) { vRef = x; }, Vec3(-4, 0.5f, 9), 0.3f)
                .OnUpdate([] {}));
        configure(tweens
                      .To([&colRef] { return colRef; }, [&colRef](const Color& x) { colRef = x; },
                          Color(1, 0.5f, 0.25f, 0), 0.3f)
                      .OnUpdate([] {}));
        for (int frame = 0; frame < 90; ++frame) {
            // A cycle lasts 0.3 s, or 18 ordinary frames. The long one covers two and a third
            // cycles, so more than one wrap falls in a single step.
            const float dt = frame == 40 ? 0.7f : 1.0f / 60.0f;  // one long frame wraps cycles
            // The clock that is not in use stands still, so a tween that follows the wrong one
            // would not move.
            tweens.Update(c.realTime ? 0.0f : dt, c.realTime ? dt : 0.0f);
            ASSERT_EQ(f, fRef) << "frame " << frame;
            ASSERT_EQ(fSet, fRef) << "frame " << frame;
            ASSERT_EQ(v, vRef) << "frame " << frame;
            ASSERT_EQ(col, colRef) << "frame " << frame;
        }
        // Without this the comparisons above would also hold if none of the tweens had moved.
        EXPECT_NE(fRef, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, TweenInPlace,
                         ::testing::Values(InPlaceCase{"restart", LoopType::Restart, false},
                                           InPlaceCase{"yoyo", LoopType::Yoyo, false},
                                           InPlaceCase{"incremental", LoopType::Incremental, false},
                                           InPlaceCase{"restart on the real clock", LoopType::Restart,
                                                       true}));

TEST(Tween, InPlaceValuesAreKeyedByTheirAddressAndDieWithTheirOwner) {
    TweenManager tweens;
    float a = 0, b = 0;
    Vec2 p(0, 0);
    tweens.To(&a, 10.0f, 1.0f).SetEase(Ease::Linear);
    tweens.To(&p, Vec2(2, 4), 1.0f).SetEase(Ease::Linear);
    int owner = 0;
    // Binds `b` to the life of `owner`: once the handle is unregistered, the tween must not write
    // to `b` again.
    const Handle handle = HandleRegistry::Register(&owner);
    const TweenId guarded = tweens.To(&owner, handle, &b, 10.0f, 1.0f).SetEase(Ease::Linear);
    tweens.Update(0.5f, 0.5f);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(p, Vec2(1, 2));
    EXPECT_EQ(b, 5.0f);
    // No target was given for `a`, so its own address is the key.
    EXPECT_EQ(tweens.KillTarget(&a), 1);
    HandleRegistry::Unregister(handle);
    // A value the tween would not produce, so that one stray write after the owner's end would
    // show.
    b = -1;
    tweens.Update(0.25f, 0.25f);
    EXPECT_EQ(a, 5.0f);
    EXPECT_EQ(b, -1.0f);
    EXPECT_FALSE(tweens.IsActive(guarded));
    // The point's tween goes on undisturbed while its neighbours are killed: three quarters of (2,
    // 4).
    EXPECT_EQ(p, Vec2(1.5f, 3));
    tweens.Update(1.0f, 1.0f);
    EXPECT_EQ(p, Vec2(2, 4));
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST(Tween, VirtualTweenHandsOutItsValue) {
    TweenManager tweens;
    std::vector<float> seen;
    tweens.Virtual(2.0f, 4.0f, 1.0f, [&seen](float v) { seen.push_back(v); }).SetEase(Ease::Linear);
    float now = 0.0f;
    RunTo(tweens, now, 1.0f, 0.25f);
    // There is no variable to read, so both ends are given. Each Update hands out the value after
    // its step, which is why the start value 2 does not appear.
    EXPECT_EQ(seen, (std::vector<float>{2.5f, 3.0f, 3.5f, 4.0f}));
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST(Tween, IdsReadDeadAfterTheEndAndNeverAliasANewTween) {
    TweenManager tweens;
    float a = 0, b = 0;
    const TweenId old = TweenFloat(tweens, a, 1.0f, 0.25f);
    tweens.Update(0.25f, 0.25f);
    EXPECT_FALSE(tweens.IsActive(old));
    const TweenId fresh = TweenFloat(tweens, b, 1.0f, 1.0f);
    // Reuse of the index is what makes the next checks matter: the old id points at an occupied
    // slot and must still read as dead.
    EXPECT_EQ(fresh.index, old.index) << "the slot is reused";
    EXPECT_FALSE(tweens.Kill(old));
    EXPECT_TRUE(tweens.IsActive(fresh));
    // A default id stands for no tween, so it can be asked about before it has been filled in.
    EXPECT_FALSE(tweens.IsActive(TweenId{}));
}

TEST(Tween, IdsFollowTheirTweenWhenOthersEnd) {
    TweenManager tweens;
    float a = 0, b = 0, c = 0;
    TweenFloat(tweens, a, 1.0f, 0.25f);
    const TweenId middle = TweenFloat(tweens, b, 10.0f, 1.0f).SetEase(Ease::Linear);
    const TweenId last = TweenFloat(tweens, c, 10.0f, 1.0f).SetEase(Ease::Linear);
    tweens.Update(0.25f, 0.25f);  // the first ends and leaves the storage
    // The ids were handed out before the storage changed. Both must still find their own tween,
    // the middle one to be killed and the last one to play on.
    EXPECT_TRUE(tweens.Kill(middle));
    tweens.Update(0.25f, 0.25f);
    // Killed after 0.25 s at 10 a second, so it stays at 2.5 while `c` goes on to 5.
    EXPECT_FLOAT_EQ(b, 2.5f);
    EXPECT_FLOAT_EQ(c, 5.0f);
    EXPECT_FLOAT_EQ(tweens.Elapsed(last), 0.5f);
}

TEST(Tween, PauseStopsTheClockAndElapsedCountsPlayedTime) {
    TweenManager tweens;
    float v = 0;
    const TweenId id = TweenFloat(tweens, v, 10.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.25f).SetLoops(2);
    tweens.Update(0.5f, 0.5f);
    // The delay does not count as played: 0.5 - 0.25.
    EXPECT_FLOAT_EQ(tweens.Elapsed(id), 0.25f);
    EXPECT_TRUE(tweens.Pause(id));
    EXPECT_FALSE(tweens.IsPlaying(id));
    tweens.Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(v, 2.5f);
    tweens.Play(id);
    tweens.Update(1.0f, 1.0f);
    // Played time runs on over cycles, 0.25 + 1.0, and the half second spent paused is left out.
    // The value is 0.25 into the second cycle, hence 2.5 again.
    EXPECT_FLOAT_EQ(tweens.Elapsed(id), 1.25f);
    EXPECT_FLOAT_EQ(v, 2.5f);
}

TEST(Tween, KillDoesNotCompleteAndCompleteJumpsToTheEnd) {
    TweenManager tweens;
    float a = 0, b = 0;
    int completions = 0;
    const TweenId killed = TweenFloat(tweens, a, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    // Still in its delay: completing reads the start value first.
    const TweenId completed =
        TweenFloat(tweens, b, 10.0f, 1.0f).SetDelay(5.0f).SetLoops(3, LoopType::Incremental);
    tweens.Update(0.5f, 0.5f);
    const float frozen = a;
    EXPECT_TRUE(tweens.Kill(killed));
    // Changed just before completing. The start has not been read yet, so it is 1, and one cycle
    // covers 10 - 1 = 9.
    b = 1.0f;
    EXPECT_TRUE(tweens.Complete(completed));
    tweens.Update(0.5f, 0.5f);
    EXPECT_EQ(a, frozen);
    EXPECT_EQ(completions, 0);
    EXPECT_FLOAT_EQ(b, 28.0f);  // 1 + 3 cycles of 9
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST(Tween, ZeroDurationEndsOnTheFirstUpdate) {
    TweenManager tweens;
    float v = 0;
    int completions = 0;
    TweenFloat(tweens, v, 3.0f, 0.0f).OnComplete([&] { ++completions; });
    // Even a frame of no length has to end it, with the end value written and the callback run
    // once.
    tweens.Update(0.0f, 0.0f);
    EXPECT_EQ(v, 3.0f);
    EXPECT_EQ(completions, 1);
}

// ---- clocks

struct ClockCase {
    const char* name;
    bool realTime;
    float delay;
    float expectedAfterTwoFrames;
};

TEST(Tween, GameAndRealClocksUnderATimeScale) {
    // Time scale 0.25: each frame is 0.25 s of game time and 1 s of real time; the tweens last 4 s.
    const ClockCase cases[] = {
        {"game time", false, 0.0f, 1.25f},
        {"real time", true, 0.0f, 5.0f},
        {"real-time delay", true, 1.0f, 2.5f},
        {"game-time delay", false, 0.25f, 0.625f},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        float tweened = 0, sequenced = 0;
        TweenFloat(tweens, tweened, 10.0f, 4.0f)
            .SetEase(Ease::Linear)
            .SetUpdate(c.realTime)
            .SetDelay(c.delay);
        // The inner tween has no clock setting of its own here: the sequence's clock and delay
        // decide when it moves, so it must match the single tween.
        tweens.Sequence()
            .Append(TweenFloat(tweens, sequenced, 10.0f, 4.0f).SetEase(Ease::Linear))
            .SetUpdate(c.realTime)
            .SetDelay(c.delay);
        for (int frame = 0; frame < 2; ++frame)
            tweens.Update(0.25f, 1.0f);
        EXPECT_FLOAT_EQ(tweened, c.expectedAfterTwoFrames);
        EXPECT_FLOAT_EQ(sequenced, c.expectedAfterTwoFrames);
    }
}

// ---- sequences

class TweenSequenceTest : public ::testing::Test {
  protected:
    // x: 0 -> 1 over [0, 1], then (after an interval) -> 3 over [1.5, 2.5]; y joins the first step;
    // z is inserted at 0.25; callbacks at 1.0 and at the end.
    TweenSequence Build() {
        // Append goes after all that came before, Join starts together with the step last
        // appended, and Insert takes a time of its own. The callback at 1.0 is added after the one
        // at the end and still runs first, as time decides and not the order of the calls.
        return tweens.Sequence()
            .Append(TweenFloat(tweens, x, 1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([this] {
                log.push_back("x1");
            }))
            .Join(TweenFloat(tweens, y, 2.0f, 0.5f).SetEase(Ease::Linear))
            .AppendInterval(0.5f)
            .Append(TweenFloat(tweens, x, 3.0f, 1.0f).SetEase(Ease::Linear))
            .Insert(0.25f, TweenFloat(tweens, z, 4.0f, 1.0f).SetEase(Ease::Linear))
            .AppendCallback([this] { log.push_back("end"); })
            .InsertCallback(1.0f, [this] { log.push_back("mid"); })
            .OnComplete([this] { log.push_back("done"); });
    }

    TweenManager tweens;
    float x = 0, y = 0, z = 0;
    // The callbacks write here in the order they run, which lets a test check order as well as
    // count.
    std::vector<std::string> log;
};

TEST_F(TweenSequenceTest, StepsAtSampledTimes) {
    struct Expect {
        float time, x, y, z;
        std::vector<std::string> log;
    };
    // z starts from 2 at 0.25 and needs 1 s to reach 4: at 0.5 it is 2 + 2 x 0.25 = 2.5, at 1.0 it
    // is 3.5. From 1.0 to 1.5 the interval holds x at 1. At 1.0 the tween's own completion comes
    // before the inserted callback.
    const Expect samples[] = {
        {0.25f, 0.25f, 1, 2, {}},
        {0.5f, 0.5f, 2, 2.5f, {}},
        {1.0f, 1, 2, 3.5f, {"x1", "mid"}},
        {1.25f, 1, 2, 4, {"x1", "mid"}},
        {1.5f, 1, 2, 4, {"x1", "mid"}},
        {2.0f, 2, 2, 4, {"x1", "mid"}},
        {2.5f, 3, 2, 4, {"x1", "mid", "end", "done"}},
    };
    const TweenSequence seq = Build();
    // Puts the playhead at 0.125, running but still short of z's step, so that the change below
    // comes between the sequence's start and that step's.
    tweens.Update(0.125f, 0.125f);
    z = 2;  // z's step reads its start when the playhead reaches 0.25, not before
    float now = 0.125f;
    for (const Expect& s : samples) {
        RunTo(tweens, now, s.time, 0.125f);
        SCOPED_TRACE(s.time);
        EXPECT_NEAR(x, s.x, 1e-5f);
        EXPECT_NEAR(y, s.y, 1e-5f);
        EXPECT_NEAR(z, s.z, 1e-5f);
        EXPECT_EQ(log, s.log);
    }
    EXPECT_FALSE(tweens.IsActive(seq));
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenSequenceTest, OneLongFrameEndsSeveralStepsInOrder) {
    Build();
    // One frame to 2.0 crosses the end of the first x step, the interval and half of the second
    // step: 1 + 2 x 0.5 = 2. Had both steps read their start at 0, x would be 1.5.
    tweens.Update(2.0f, 2.0f);
    // The first x step ended before the second began, so the second started from 1.
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_FLOAT_EQ(z, 4.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"x1", "mid"}));
    // Far more time than is left: the values stop at their ends and the callbacks run once.
    tweens.Update(5.0f, 5.0f);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"x1", "mid", "end", "done"}));
}

TEST_F(TweenSequenceTest, CompleteRunsTheRemainingStepsAndCallbacks) {
    const TweenSequence seq = Build();
    tweens.Update(0.5f, 0.5f);
    // Completing plays what is left in order, so "x1" and "mid" are logged as well, and the second
    // x step starts from 1 as in normal play.
    EXPECT_TRUE(tweens.Complete(seq));
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(z, 4.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"x1", "mid", "end", "done"}));
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

struct SequenceLoopCase {
    const char* name;
    int loops;
    LoopType type;
    Ease ease;
    std::vector<Sample> samples;
    int startCallbacks;  // how often the callback at 0 ran by the end
    // A default, so that cases without a step of their own can leave it out.
    float step = 0.25f;
};

TEST(TweenSequenceLoops, AtSampledTimes) {
    // x: 0 -> 1 over [0, 1], then -> 2 over [1, 2].
    const SequenceLoopCase cases[] = {
        {"restart",
         2,
         LoopType::Restart,
         Ease::Linear,
         {{0.5f, 0.5f}, {1.5f, 1.5f}, {2.5f, 0.5f}, {3.5f, 1.5f}, {4, 2}},
         2},
        {"yoyo",
         2,
         LoopType::Yoyo,
         Ease::Linear,
         {{0.5f, 0.5f}, {1.5f, 1.5f}, {2.5f, 1.5f}, {3.5f, 0.5f}, {4, 0}},
         2},
        {"restart carries the overshoot",
         2,
         LoopType::Restart,
         Ease::Linear,
         {{2.25f, 0.25f}, {3.75f, 1.75f}, {4.5f, 2}},
         2,
         0.75f},
        {"ease over the span", 1, LoopType::Restart, Ease::InQuad, {{1.0f, 0.5f}, {1.5f, 1.125f}, {2, 2}}, 1},
    };
    for (const SequenceLoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        float x = 0;
        int atStart = 0;
        const TweenId seq = tweens.Sequence()
                                .Append(TweenFloat(tweens, x, 1.0f, 1.0f).SetEase(Ease::Linear))
                                .Append(TweenFloat(tweens, x, 2.0f, 1.0f).SetEase(Ease::Linear))
                                .InsertCallback(0.0f, [&] { ++atStart; })
                                .SetLoops(c.loops, c.type)
                                .SetEase(c.ease);
        float now = 0;
        for (const Sample& s : c.samples) {
            RunTo(tweens, now, s.time, c.step);
            EXPECT_NEAR(x, s.value, 1e-5f) << "t=" << s.time;
        }
        EXPECT_FALSE(tweens.IsActive(seq));
        // The callback at 0 counts passes: one at the start of each, or on a yoyo's way back at
        // its end.
        EXPECT_EQ(atStart, c.startCallbacks);
    }
}

TEST(TweenSequenceLoops, CallbacksRunOncePerPassEvenWhenTheEaseOvershoots) {
    TweenManager tweens;
    float x = 0;
    int atEnd = 0, midway = 0;
    tweens.Sequence()
        .Append(TweenFloat(tweens, x, 1.0f, 1.0f).SetEase(Ease::Linear))
        .InsertCallback(0.5f, [&] { ++midway; })
        .AppendCallback([&] { ++atEnd; })
        .SetEase(Ease::OutBack)
        .SetLoops(2, LoopType::Yoyo);
    float now = 0;
    // Steps of a sixteenth of a pass put many frames in the stretch where OutBack lies above 1, so
    // the playhead crosses the end more than once.
    RunTo(tweens, now, 2.0f, 0.0625f);
    // Once on the way out and once on the way back, though the overshooting playhead goes past
    // the end and back on each pass.
    EXPECT_EQ(atEnd, 2);
    EXPECT_EQ(midway, 2);
    EXPECT_EQ(x, 0.0f);
}

TEST(TweenSequenceRules, StepsCannotBeAddedOnceRunningAndTweensBelongToOneSequence) {
    // Echo is a setting of the whole process, so it has to be turned on again at the end or later
    // tests would run without it.
    Log::SetEcho(false);
    Log::Clear();
    TweenManager tweens;
    float x = 0, y = 0;
    const Tween shared = TweenFloat(tweens, x, 1.0f, 1.0f).SetEase(Ease::Linear);
    TweenSequence first = tweens.Sequence().Append(shared);
    TweenSequence second = tweens.Sequence().Append(shared);  // refused: already placed
    tweens.Update(0.5f, 0.5f);
    first.Append(TweenFloat(tweens, y, 1.0f, 1.0f));  // refused: running
    tweens.Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // Also shows that the late step was refused: with a second step of 1 s the sequence would
    // still be running.
    EXPECT_FALSE(tweens.IsActive(first));
    EXPECT_FALSE(tweens.IsActive(second));  // empty, so it ended at once
    EXPECT_TRUE(Log::Contains("already in a sequence"));
    EXPECT_TRUE(Log::Contains("sequence that has begun"));
    Log::SetEcho(true);
}

// ---- killing

struct Target {
    float a = 0, b = 0;
};

TEST(TweenKill, ByTarget) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "with completion" : "without completion");
        TweenManager tweens;
        Target one, two;
        float loose = 0, keyed = 0;
        int completions = 0;
        // Keys the tween by the whole object and not by the field, so that one kill reaches both
        // of its fields.
        auto bind = [&](Target& t, float& field, float end) {
            float* p = &field;
            return tweens
                .To(
                    &t, Handle{}, [p] { return *p; }, [p](float v) { *p = v; }, end, 1.0f)
                .SetEase(Ease::Linear);
        };
        bind(one, one.a, 10.0f);
        bind(one, one.b, 20.0f).OnComplete([&] { ++completions; });
        bind(two, two.a, 10.0f);
        // This sequence has no target itself; the joined tween's target is what brings it under
        // the kill. That tween waits 2 s, so it does not compete with the first tween for `one.a`
        // in the frames played.
        const TweenId seq = tweens.Sequence()
                                .Append(TweenFloat(tweens, loose, 8.0f, 1.0f).SetEase(Ease::Linear))
                                .Join(bind(one, one.a, 10.0f).SetDelay(2.0f))
                                .OnComplete([&] { ++completions; });
        // A sequence can be keyed itself, as a behaviour keys the choreography it owns.
        const TweenId owned = tweens.Sequence()
                                  .Append(TweenFloat(tweens, keyed, 6.0f, 1.0f).SetEase(Ease::Linear))
                                  .SetTarget(&one);
        tweens.Update(0.5f, 0.5f);
        EXPECT_EQ(tweens.KillTarget(&one, complete), 4);  // two tweens and two sequences
        EXPECT_FALSE(tweens.IsActive(seq));
        EXPECT_FALSE(tweens.IsActive(owned));
        // A further frame shows that the killed ones have stopped: without completion they stay at
        // half of their way, while `two.a` goes on to 7.5.
        tweens.Update(0.25f, 0.25f);
        EXPECT_FLOAT_EQ(one.a, complete ? 10.0f : 5.0f);
        EXPECT_FLOAT_EQ(one.b, complete ? 20.0f : 10.0f);
        EXPECT_FLOAT_EQ(loose, complete ? 8.0f : 4.0f);
        EXPECT_FLOAT_EQ(keyed, complete ? 6.0f : 3.0f);
        // The callbacks of `one.b` and of the first sequence.
        EXPECT_EQ(completions, complete ? 2 : 0);
        EXPECT_FLOAT_EQ(two.a, 7.5f);  // untouched by the kill
        // Null matches nothing, although `two.a` is still running at this point; it is not a way
        // to say all.
        EXPECT_EQ(tweens.KillTarget(nullptr), 0);
    }
}

TEST(TweenKill, AllWithAndWithoutCompletion) {
    for (const bool complete : {false, true}) {
        TweenManager tweens;
        float a = 0, b = 0;
        int completions = 0;
        TweenFloat(tweens, a, 1.0f, 1.0f).OnComplete([&] { ++completions; });
        tweens.Sequence().Append(TweenFloat(tweens, b, 1.0f, 1.0f)).OnComplete([&] { ++completions; });
        tweens.Update(0.5f, 0.5f);
        // A sequence counts as one, whatever it contains: the single tween and the sequence make
        // 2.
        EXPECT_EQ(tweens.KillAll(complete), 2);
        EXPECT_EQ(completions, complete ? 2 : 0);
        // Without completion both are still on their way, so the left side is false just when
        // `complete` is.
        EXPECT_EQ(a == 1.0f && b == 1.0f, complete);
        EXPECT_EQ(tweens.ActiveCount(), 0);
    }
}

TEST(TweenKill, DeadLivenessHandleEndsTheTweenWithoutTouchingTheValue) {
    TweenManager tweens;
    int owner = 0, other = 0;
    const Handle handle = HandleRegistry::Register(&owner);
    const Handle otherHandle = HandleRegistry::Register(&other);
    float v = 0, w = 0, s = 0;
    int completions = 0;
    const TweenId id = tweens
                           .To(
                               &owner, handle, [&v] { return v; }, [&v](float x) { v = x; }, 10.0f, 1.0f)
                           .SetEase(Ease::Linear)
                           .OnComplete([&] { ++completions; });
    // Still in its delay when the owner dies. Completing would read the start and write the end,
    // and neither may happen any more.
    const TweenId completed =
        tweens
            .To(
                &owner, handle, [&w] { return w; }, [&w](float x) { w = x; }, 10.0f, 1.0f)
            .SetDelay(0.75f);
    // A sequence goes on when one of its tweens loses its target.
    tweens.Sequence()
        .Append(tweens.To(
            &other, otherHandle, [&s] { return s; }, [&s](float x) { s = x; }, 1.0f, 1.0f))
        .Append(TweenFloat(tweens, s, 5.0f, 1.0f).SetEase(Ease::Linear));
    tweens.Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(v, 5.0f);
    HandleRegistry::Unregister(handle);
    HandleRegistry::Unregister(otherHandle);
    v = 42.0f;
    s = 3.0f;
    // Both are found and counted by their key, but as the owner is gone they end without a write
    // or a callback, even with completion asked for.
    EXPECT_EQ(tweens.KillTarget(&owner, true), 2);
    tweens.Update(1.0f, 1.0f);
    EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(tweens.IsActive(id));
    EXPECT_FALSE(tweens.IsActive(completed));
    EXPECT_FLOAT_EQ(s, 4.0f);  // the second step started from 3 at 1.0 and ran half-way
}

TEST(TweenKill, LivenessHandleIsCheckedEveryFrame) {
    TweenManager tweens;
    int owner = 0;
    const Handle handle = HandleRegistry::Register(&owner);
    float v = 0;
    const TweenId id = tweens
                           .To(
                               &owner, handle, [&v] { return v; }, [&v](float x) { v = x; }, 10.0f, 1.0f)
                           .SetEase(Ease::Linear);
    tweens.Update(0.5f, 0.5f);
    HandleRegistry::Unregister(handle);
    v = -1.0f;
    // No kill is called here: the next Update has to notice the dead handle before it writes.
    tweens.Update(0.25f, 0.25f);
    EXPECT_EQ(v, -1.0f);
    EXPECT_FALSE(tweens.IsActive(id));
}

// ---- callbacks changing the tween set during Update

TEST(TweenCallbacks, CompletionStartsTheNextTweenFromTheEndValue) {
    TweenManager tweens;
    float v = 0;
    TweenId next{};
    // The end value is written before the callback runs, so the next tween starts from 1. It does
    // not move in the frame that created it.
    TweenFloat(tweens, v, 1.0f, 0.5f).OnComplete([&] {
        next = TweenFloat(tweens, v, 5.0f, 1.0f).SetEase(Ease::Linear);
    });
    tweens.Update(0.5f, 0.5f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(tweens.IsActive(next));
    tweens.Update(0.5f, 0.5f);
    // Half-way from 1 to 5.
    EXPECT_FLOAT_EQ(v, 3.0f);
}

TEST(TweenCallbacks, KillingOthersAndItselfDuringUpdate) {
    TweenManager tweens;
    float a = 0, b = 0, c = 0, d = 0;
    int completions = 0;
    // Captured by reference, since the ids are filled in after the callbacks are made but before
    // the first Update runs them.
    TweenId self{}, later{};
    self = TweenFloat(tweens, a, 10.0f, 1.0f).SetEase(Ease::Linear).OnUpdate([&] {
        // The tween has already written 2.5 in this frame. The later one, not yet reached, must be
        // skipped, so `b` stays at 0 and its completion is not counted.
        tweens.Kill(later);
        tweens.Kill(self);
    });
    later = TweenFloat(tweens, b, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    // Completing everything from a completion callback does not recurse into itself.
    TweenId last{};
    last = TweenFloat(tweens, c, 1.0f, 0.25f).OnComplete([&] {
        ++completions;
        // A tween is already dead inside its own completion callback. That is why completing all
        // from there does not run this callback again.
        EXPECT_FALSE(tweens.IsActive(last));
        EXPECT_FALSE(tweens.Complete(last));
        tweens.KillAll(true);
    });
    TweenFloat(tweens, d, 1.0f, 1.0f).OnComplete([&] { ++completions; });
    tweens.Update(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(a, 2.5f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(d, 1.0f);
    // One for `c` and one for `d`, which was completed by the call from within the callback.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST(TweenCallbacks, ManyTweensCreatedMidUpdateBeginNextFrame) {
    TweenManager tweens;
    float trigger = 0;
    std::vector<float> values(1000, 0.0f);
    std::vector<TweenId> created;
    TweenFloat(tweens, trigger, 1.0f, 1.0f).OnUpdate([&] {
        // The callback runs in each frame, and this keeps the tweens from being created a second
        // time.
        if (!created.empty()) return;
        for (float& v : values)
            created.push_back(TweenFloat(tweens, v, 1.0f, 1.0f).SetEase(Ease::Linear));
    });
    // A thousand additions while the frame is walking its tweens are likely to make the storage
    // grow. The walk must survive that and leave the new ones for the next frame.
    tweens.Update(0.25f, 0.25f);
    EXPECT_EQ(values.front(), 0.0f);
    tweens.Update(0.25f, 0.25f);
    // A sample spread over the whole range; after their first frame all should have a quarter of
    // the way behind them.
    for (size_t i = 0; i < values.size(); i += 97)
        EXPECT_FLOAT_EQ(values[i], 0.25f);
    for (const TweenId id : created)
        ASSERT_TRUE(tweens.IsActive(id));
}

TEST(TweenCallbacks, SequenceCallbacksCanKillOrCompleteTheirSequence) {
    for (const bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "kill");
        TweenManager tweens;
        float x = 0, y = 0;
        int completions = 0;
        TweenId seq{};
        seq = tweens.Sequence()
                  .Append(TweenFloat(tweens, x, 1.0f, 1.0f))
                  .AppendCallback([&] { tweens.Kill(seq, complete); })
                  .Append(TweenFloat(tweens, y, 1.0f, 1.0f))
                  .OnComplete([&] { ++completions; });
        // The frame reaches half a second past the callback at 1.0. If the sequence did not stop
        // there, `y` would have moved in the same frame.
        tweens.Update(1.5f, 1.5f);
        EXPECT_EQ(x, 1.0f);
        // Killing leaves the second step unstarted, while completing plays it to its end and runs
        // OnComplete once.
        EXPECT_EQ(y, complete ? 1.0f : 0.0f);
        EXPECT_EQ(completions, complete ? 1 : 0);
        EXPECT_FALSE(tweens.IsActive(seq));
    }
}

// ---- rotations

float AngleGap(float a, float b) {
    // Goes by the difference between directions, so readings on either side of a full turn, such
    // as 359.999 and 0, count as close.
    return std::abs(DeltaAngle(a, b));
}

struct RotateCase {
    const char* name;
    RotateMode mode;
    Vec3 start;
    Vec3 end;
    bool relative;
    // Compared as directions, so 0 also stands for 360 or 720.
    std::vector<Sample> yAngles;  // y angle read back at sampled times
};

TEST(TweenRotate, EulerModes) {
    // From 350 to 10 the short way is +20, so a quarter gives 355; from 10 to 340 it is -30, and
    // half gives -5, or 355. Two full turns pass 450, or 90, at 0.625. These need the angles
    // themselves to be interpolated, as start and end are the same rotation. The relative case
    // ends at 30 + 360, which reads as 30.
    const RotateCase cases[] = {
        {"fast takes the short way",
         RotateMode::Fast,
         {0, 350, 0},
         {0, 10, 0},
         false,
         {{0.25f, 355}, {0.5f, 0}, {0.75f, 5}, {1, 10}}},
        {"fast wraps the other way too",
         RotateMode::Fast,
         {0, 10, 0},
         {0, 340, 0},
         false,
         {{0.5f, 355}, {1, 340}}},
        {"beyond 360 turns twice",
         RotateMode::FastBeyond360,
         {0, 0, 0},
         {0, 720, 0},
         false,
         {{0.125f, 90}, {0.25f, 180}, {0.375f, 270}, {0.625f, 90}, {0.875f, 270}, {1, 0}}},
        {"beyond 360, relative",
         RotateMode::FastBeyond360,
         {0, 30, 0},
         {0, 360, 0},
         true,
         {{0.25f, 120}, {0.5f, 210}, {1, 30}}},
    };
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        Quat q = EulerToQuat(c.start);
        TweenQuat(tweens, q, c.end, 1.0f, c.mode).SetEase(Ease::Linear).SetRelative(c.relative);
        float now = 0;
        for (const Sample& s : c.yAngles) {
            RunTo(tweens, now, s.time, 0.125f);
            const Vec3 euler = QuatToEuler(q);
            EXPECT_LT(AngleGap(euler.y, s.value), 1e-2f) << "t=" << s.time << " y=" << euler.y;
            // The turn is about y alone, so a tilt in x or z would mean the rotation had left its
            // path.
            EXPECT_LT(AngleGap(euler.x, 0) + AngleGap(euler.z, 0), 1e-2f) << "t=" << s.time;
        }
    }
}

TEST(TweenRotate, RelativeQuaternionAddsInLocalAxes) {
    TweenManager tweens;
    const Quat start = EulerToQuat({0, 90, 0});
    const Quat offset = EulerToQuat({90, 0, 0});
    Quat q = start;
    tweens.To([&q] { return q; }, [&q](const Quat& v) { q = v; }, offset, 1.0f).SetRelative();
    tweens.Update(1.0f, 1.0f);
    // The offset stands on the right, which applies it in the axes of the start rotation. With the
    // factors swapped it would turn about the parent's axes and give another result.
    EXPECT_NEAR(std::abs(glm::dot(q, start * offset)), 1.0f, 1e-6f);
}

TEST(TweenRotate, LocalAxisAddComposesOntoTheStartRotation) {
    TweenManager tweens;
    const Quat start = EulerToQuat({0, 90, 0});
    Quat q = start;
    TweenQuat(tweens, q, {90, 0, 0}, 1.0f, RotateMode::LocalAxisAdd).SetEase(Ease::Linear);
    // Treats a quaternion and its negative as equal, since both stand for the same rotation.
    auto near = [](const Quat& a, const Quat& b) { return std::abs(glm::dot(a, b)) > 1 - 1e-6f; };
    tweens.Update(0.5f, 0.5f);
    EXPECT_TRUE(near(q, start * EulerToQuat({45, 0, 0})));
    tweens.Update(0.5f, 0.5f);
    EXPECT_TRUE(near(q, start * EulerToQuat({90, 0, 0})));
    // In local axes: the object's forward (+z, turned to +x by the start) now points down.
    const Vec3 forward = q * Vec3(0, 0, 1);
    EXPECT_NEAR(forward.y, -1.0f, 1e-5f);
}

// Each whole cycle played turns the start on by the offset once more; the turn of the cycles
// played is kept from step to step, so a value kept past a change of cycle, or left over from
// the tween that used the same record before, shows here.
TEST(TweenRotate, IncrementalLoopsTurnOnByTheOffsetEachCycle) {
    struct Case {
        const char* name;
        bool quaternion;  // a quaternion offset (TweenManager::To) or local Euler axes
    };
    // Both ways of giving an offset should follow the same path, so they share the expected
    // angles.
    for (const Case c : {Case{"local axes", false}, Case{"quaternion", true}}) {
        SCOPED_TRACE(c.name);
        TweenManager tweens;
        auto start = [&](Quat& q, float degrees) {
            // A plain quaternion end is absolute, so it needs SetRelative to become an offset;
            // LocalAxisAdd already is one.
            Tween t = c.quaternion ? tweens
                                         .To([&q] { return q; }, [&q](const Quat& v) { q = v; },
                                             EulerToQuat({0, degrees, 0}), 1.0f)
                                         .SetRelative()
                                   : TweenQuat(tweens, q, {0, degrees, 0}, 1.0f, RotateMode::LocalAxisAdd);
            return t.SetEase(Ease::Linear).SetLoops(-1, LoopType::Incremental);
        };
        auto expectYaw = [](const Quat& q, float degrees, float time) {
            EXPECT_GT(std::abs(glm::dot(q, EulerToQuat({0, degrees, 0}))), 1 - 1e-5f)
                << "t=" << time << " y=" << QuatToEuler(q).y << " expected " << degrees;
        };
        Quat first = EulerToQuat({0, 10, 0});
        Tween a = start(first, 90);
        float now = 0;
        // With 90 degrees a cycle from a start of 10, the samples expect 55, 145, 212.5 and 325.
        // They fall in different cycles, so the turn of the cycles played has to be brought up to
        // date on the way.
        for (float until : {0.5f, 1.5f, 2.25f, 3.5f}) {
            RunTo(tweens, now, until, 0.125f);
            expectYaw(first, 10 + 90 * until, until);
        }
        tweens.Kill(a);
        // A frame of no length gives the manager the chance to drop the killed tween without
        // moving time on.
        tweens.Update(0, 0);
        // The next tween takes the freed record and goes straight to the cycle the last one
        // reached: its own offset, three times.
        Quat second = Quat(1, 0, 0, 0);
        start(second, 30);
        now = 0;
        for (float until : {0.5f, 3.5f, 4.25f}) {
            // Steps of 3 s take it from 0.5 to 3.5 in one frame, over three changes of cycle,
            // where 30 x 3.5 = 105 degrees is expected.
            RunTo(tweens, now, until, 3.0f);
            expectYaw(second, 30 * until, until);
        }
    }
}

}  // namespace
