/*
 * Tests splines and the followers that ride them. The first half measures length and samples
 * positions and tangents by distance, fraction or control point parameter, including for
 * degenerate point lists. The second half steps a world so that followers advance by speed times
 * game time, and checks how they start, finish, change splines and lose them. Splines and
 * followers are components on objects of the fixture's world, and follower settings are mostly
 * changed before the first step because that is when the starting position is decided.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/spline/Spline.h"

using namespace engine;

namespace {

constexpr float kPi = 3.14159265358979f;

// Points lie in the XZ plane, starting at (radius, 0, 0) and turning towards +z. The first point
// is not repeated at the end, so the spline has to be closed to make a full ring.
std::vector<Vec3> Circle(int count, float radius) {
    std::vector<Vec3> points;
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        points.emplace_back(radius * std::cos(a), 0, radius * std::sin(a));
    }
    return points;
}

// Compares each component separately. A tolerance of 0 demands exact equality, which the tests of
// motionless followers use.
void ExpectNear(const Vec3& a, const Vec3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class SplineTest : public ::testing::Test {
  protected:
    // Every call creates another object in the world, so one test can hold several independent
    // splines. The reference is good until that object is destroyed.
    Spline& MakeSpline(std::vector<Vec3> points, bool closed = false) {
        auto& o = world.CreateObject("spline");
        auto& s = o.AddComponent<Spline>();
        s.SetPoints(std::move(points));
        s.SetClosed(closed);
        return s;
    }
    // Accepts null for a follower without a spline. No frame has run yet when it returns, so the
    // caller can still set the start options and position.
    SplineFollower& MakeFollower(Spline* spline, float speed) {
        auto& o = world.CreateObject("rider");
        auto& f = o.AddComponent<SplineFollower>();
        f.SetSpline(spline);
        f.followSpeed = speed;
        return f;
    }
    World world;
};

// The tolerance is absolute. The circle rows derive theirs from the circumference, 1% for radius 5
// and 0.5% for radius 20.
struct LengthCase {
    const char* name;
    std::vector<Vec3> points;
    bool closed;
    float expected;
    float tolerance;
};

TEST_F(SplineTest, LengthMatchesTheShape) {
    const std::vector<LengthCase> cases{
        {"two points", {{0, 0, 0}, {0, 0, 10}}, false, 10, 1e-3f},
        {"uneven collinear", {{0, 0, 0}, {0, 0, 2}, {0, 0, 9}, {0, 0, 10}}, false, 10, 1e-2f},
        {"diagonal", {{0, 0, 0}, {3, 4, 0}}, false, 5, 1e-3f},
        {"closed circle r=5", Circle(8, 5), true, 2 * kPi * 5, 0.01f * 2 * kPi * 5},
        {"closed circle r=20, 16 points", Circle(16, 20), true, 2 * kPi * 20, 0.005f * 2 * kPi * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spline& s = MakeSpline(c.points, c.closed);
        s.SetSampleRate(64);
        EXPECT_NEAR(s.Length(), c.expected, c.tolerance);
    }
}

TEST_F(SplineTest, LengthAndPointsAreInWorldSpace) {
    Spline& s = MakeSpline({{0, 0, 0}, {0, 0, 10}});
    s.Node().SetPosition({5, 1, 0});
    // Doubling the scale turns length 10 into 20, so the end lies at (5, 1, 0) plus 20 along z.
    s.Node().SetLocalScale({2, 2, 2});
    EXPECT_NEAR(s.Length(), 20, 1e-3f);  // moving the node refreshes the samples
    ExpectNear(s.Evaluate(0).position, {5, 1, 0}, 1e-4f);
    ExpectNear(s.EvaluateAtFraction(1).position, {5, 1, 20}, 1e-4f);
    // A quarter turn about y carries +z onto +x, which moves the end from (5, 1, 20) to (25, 1,
    // 0).
    s.Node().SetEulerAngles({0, 90, 0});
    ExpectNear(s.EvaluateAtFraction(1).position, {25, 1, 0}, 1e-3f);
    ExpectNear(s.EvaluateAtFraction(0.5f).tangent, {1, 0, 0}, 1e-4f);
}

TEST_F(SplineTest, CurvePassesThroughEveryControlPoint) {
    const std::vector<Vec3> points{{0, 0, 0}, {4, 0, 3}, {5, 2, 9}, {-2, 0, 12}, {0, 0, 20}};
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        Spline& s = MakeSpline(points, closed);
        for (size_t i = 0; i < points.size(); ++i)
            ExpectNear(s.EvaluateParameter(static_cast<float>(i)), points[i], 1e-4f);
        // The distance of each point found by projection lands on the point.
        for (const Vec3& p : points)
            ExpectNear(s.Evaluate(s.Project(p)).position, p, 0.05f);
        // Distance 0 is the first control point whether the spline is closed or open.
        ExpectNear(s.Evaluate(0).position, points.front(), 1e-4f);
    }
    Spline& open = MakeSpline(points);
    ExpectNear(open.Evaluate(open.Length()).position, points.back(), 1e-4f);
    ExpectNear(open.Evaluate(open.Length() + 50).position, points.back(), 1e-4f);  // clamped
}

TEST_F(SplineTest, RepeatedPointsAndTinySplinesStayFinite) {
    // The first and last segments have no length, which invites a division by zero. Only the
    // middle one counts, so half way is z = 2.5 with a tangent along +z.
    Spline& dup = MakeSpline({{0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 5}});
    EXPECT_NEAR(dup.Length(), 5, 1e-3f);
    const SplineSample mid = dup.EvaluateAtFraction(0.5f);
    EXPECT_FALSE(std::isnan(mid.position.z));
    ExpectNear(mid.tangent, {0, 0, 1}, 1e-4f);

    // A single point has length 0, and any fraction must return that point.
    Spline& one = MakeSpline({{1, 2, 3}});
    EXPECT_EQ(one.Length(), 0);
    ExpectNear(one.EvaluateAtFraction(0.7f).position, {1, 2, 3}, 1e-6f);

    Spline& cleared = MakeSpline({{0, 0, 0}, {0, 0, 5}});
    // Removing the points after they were set must also discard the old length.
    cleared.SetPoints({});
    EXPECT_EQ(cleared.Length(), 0);
    EXPECT_EQ(cleared.SegmentCount(), 0);
}

TEST_F(SplineTest, HigherSampleRateMeasuresMoreAccurately) {
    Spline& s = MakeSpline(Circle(6, 10), true);
    // The reference is the spline's own length at a very fine rate, not the circle formula,
    // because the curve only approximates a circle. This way the errors below come from sampling
    // alone.
    const float truth = [&] {
        s.SetSampleRate(1000);
        return s.Length();
    }();
    // Large enough that the first rate always passes. Afterwards this holds the error of the rate
    // before, and at the end that of rate 64.
    float previousError = 1e9f;
    for (int rate : {1, 2, 4, 16, 64}) {
        s.SetSampleRate(rate);
        const float error = std::abs(s.Length() - truth);
        EXPECT_LT(error, previousError) << "rate " << rate;
        previousError = error;
    }
    EXPECT_LT(previousError / truth, 1e-3f);
    // A rate below the minimum is raised to it rather than stored.
    s.SetSampleRate(0);
    EXPECT_EQ(s.SampleRate(), Spline::kMinSampleRate);
}

TEST_F(SplineTest, FollowerTravelsSpeedTimesGameTime) {
    Spline& s = MakeSpline({{0, 0, 0}, {0, 0, 100}});
    SplineFollower& f = MakeFollower(&s, 7);
    // Sixty frames of 1/60 s make one second, so speed 7 covers 7 units, or 0.07 of the 100 long
    // spline.
    world.StepFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(f.Distance(), 7, 1e-3f);
    ExpectNear(f.Node().Position(), {0, 0, 7}, 1e-3f);
    EXPECT_NEAR(f.Fraction(), 0.07f, 1e-5f);

    // Half speed time adds 3.5 in the next second, bringing the distance to 10.5.
    world.GetClock().timeScale = 0.5f;
    world.StepFrames(60, 1.0f / 60.0f);
    EXPECT_NEAR(f.Distance(), 7 + 3.5f, 1e-3f);

    // Turning follow off freezes the distance where it is, even though frames go on.
    f.follow = false;
    world.StepFrames(30, 1.0f / 60.0f);
    EXPECT_NEAR(f.Distance(), 10.5f, 1e-3f);
}

TEST_F(SplineTest, FollowerStopsExactlyAtTheEndAndFiresOnce) {
    Spline& s = MakeSpline({{0, 0, 0}, {3, 0, 4}, {0, 0, 9}});
    SplineFollower& f = MakeFollower(&s, 13);
    int ends = 0;
    f.onEndReached.push_back([&] { ++ends; });
    // Two seconds at speed 13 would cover 26 units, far more than this curve has. The follower
    // must land exactly on the end, and the remaining frames must not fire the event again.
    world.StepFrames(120, 1.0f / 60.0f);
    EXPECT_EQ(f.Fraction(), 1.0f);
    EXPECT_TRUE(f.Finished());
    EXPECT_EQ(ends, 1);
    EXPECT_FLOAT_EQ(f.Distance(), s.Length());
    ExpectNear(f.Node().Position(), {0, 0, 9}, 1e-4f);

    // Moving back from the end clears the finished state, so the end can be reached again.
    f.SetDistance(1);
    EXPECT_FALSE(f.Finished());
    f.SetDistance(1000);  // without events
    EXPECT_EQ(f.Fraction(), 1.0f);
    EXPECT_EQ(ends, 1);
    f.SetDistance(0);
    // Passing true lets the jump fire events. Starting from 0, it reaches the end a second time
    // and raises the count to 2.
    f.SetFraction(1, true);
    EXPECT_EQ(ends, 2);
}

TEST_F(SplineTest, FollowerWithoutSplineDoesNothing) {
    SplineFollower& f = MakeFollower(nullptr, 10);
    f.Node().SetPosition({1, 2, 3});
    world.StepFrames(30);
    ExpectNear(f.Node().Position(), {1, 2, 3}, 0);
    EXPECT_EQ(f.Distance(), 0);
    EXPECT_EQ(f.Fraction(), 0);
    // Rebuild and SetFraction are valid calls without a spline and must not mark the follower as
    // finished.
    f.Rebuild();
    f.SetFraction(0.5f);
    EXPECT_FALSE(f.Finished());
}

TEST_F(SplineTest, FollowerTurnsAlongTheTangent) {
    Spline& s = MakeSpline(Circle(12, 10), true);
    SplineFollower& f = MakeFollower(&s, 5);
    for (int i = 0; i < 5; ++i) {
        world.StepFrames(20);
        // Sampling the spline at the follower's own distance gives the tangent it should face. The
        // circle is flat, so its up direction has to stay +y throughout.
        const SplineSample here = s.Evaluate(f.Distance());
        ExpectNear(f.Node().Forward(), here.tangent, 1e-4f);
        ExpectNear(f.Node().Up(), {0, 1, 0}, 1e-4f);
    }
}

TEST_F(SplineTest, StartPositionIsTheStartOrTheNearestPoint) {
    Spline& s = MakeSpline({{0, 0, 0}, {0, 0, 50}});
    // Speed 0 leaves the starting rule as the only thing that can move either follower. Both stand
    // at (2, 0, 30), two units beside the line: one snaps to distance 0, the other to the nearest
    // point at 30.
    SplineFollower& automatic = MakeFollower(&s, 0);
    automatic.Node().SetPosition({2, 0, 30});
    SplineFollower& projected = MakeFollower(&s, 0);
    projected.automaticStartPosition = false;
    projected.Node().SetPosition({2, 0, 30});
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(automatic.Distance(), 0);
    ExpectNear(automatic.Node().Position(), {0, 0, 0}, 1e-5f);
    EXPECT_NEAR(projected.Distance(), 30, 1e-2f);
    ExpectNear(projected.Node().Position(), {0, 0, 30}, 1e-2f);
}

TEST_F(SplineTest, SplineGivenAfterStartIsJoinedAtItsStart) {
    SplineFollower& f = MakeFollower(nullptr, 6);
    f.Node().SetPosition({9, 9, 9});
    world.Step(1.0f / 60.0f);  // started without a spline
    Spline& s = MakeSpline({{0, 0, 10}, {0, 0, 40}});
    f.SetSpline(&s);
    // Ten frames of 0.1 s at speed 6 give 6 units, from z = 10 to 16. Neither the earlier frame
    // nor the old position at (9, 9, 9) has an effect.
    world.StepFrames(10, 0.1f);
    EXPECT_NEAR(f.Distance(), 6, 1e-3f);
    ExpectNear(f.Node().Position(), {0, 0, 16}, 1e-3f);
}

TEST_F(SplineTest, ChangingSplineRestartsWhenAsked) {
    Spline& a = MakeSpline({{0, 0, 0}, {0, 0, 20}});
    Spline& b = MakeSpline({{0, 0, 20}, {10, 0, 40}});
    SplineFollower& f = MakeFollower(&a, 10);
    world.StepFrames(10, 0.1f);
    EXPECT_NEAR(f.Distance(), 10, 1e-3f);

    f.SetSpline(&a, false);  // the same spline keeps the distance
    EXPECT_NEAR(f.Distance(), 10, 1e-3f);
    // Asking for a restart takes effect at once, without a step: the distance drops to 0 and the
    // node moves to the start of the new spline.
    f.SetSpline(&b, true);
    EXPECT_EQ(f.Distance(), 0);
    ExpectNear(f.Node().Position(), {0, 0, 20}, 1e-4f);

    // Ten seconds at speed 10 is far more than the second spline's length, so the follower is
    // certainly at the end.
    world.StepFrames(100, 0.1f);
    EXPECT_EQ(f.Fraction(), 1.0f);
    f.SetSpline(nullptr);  // cleared: stands still, the fraction still reads the end
    const Vec3 before = f.Node().Position();
    world.StepFrames(10, 0.1f);
    EXPECT_EQ(f.Fraction(), 1.0f);
    ExpectNear(f.Node().Position(), before, 0);
}

TEST_F(SplineTest, DestroyedSplineLeavesFollowerStanding) {
    Spline& s = MakeSpline({{0, 0, 0}, {0, 0, 20}});
    SplineFollower& f = MakeFollower(&s, 10);
    world.StepFrames(6, 0.1f);
    world.Destroy(s.Object());
    world.Step(0.1f);
    // Taken after the step that follows Destroy, when the follower has covered about 6 of 20
    // units. It would still be moving if it kept using the spline.
    const Vec3 before = f.Node().Position();
    world.StepFrames(5, 0.1f);
    // The follower's link reads null once the spline is gone, so it does not dangle.
    EXPECT_EQ(f.GetSpline(), nullptr);
    ExpectNear(f.Node().Position(), before, 0);
}

TEST_F(SplineTest, MotionOffsetIsInTheSampleFrame) {
    Spline& s = MakeSpline({{0, 0, 0}, {20, 0, 0}});  // runs along +x
    SplineFollower& f = MakeFollower(&s, 0);
    f.motionOffset = {1, 2, 0};  // right of travel along +x is -z
    // One step at speed 0 starts the follower, and SetDistance then places it immediately. At (5,
    // 0, 0), the offset of 1 right and 2 up gives (5, 2, -1).
    world.Step(1.0f / 60.0f);
    f.SetDistance(5);
    ExpectNear(f.Node().Position(), {5, 2, -1}, 1e-4f);
}

}  // namespace

namespace {

TEST_F(SplineTest, AFinishedFollowerStaysAtTheEndWhenTheCurveShrinks) {
    Spline& s = MakeSpline({{0, 0, 0}, {0, 0, 4}});
    SplineFollower& f = MakeFollower(&s, 10);
    world.StepSeconds(1);
    ASSERT_TRUE(f.Finished());
    // The length falls to 0 while the follower is finished, so distance over length would no
    // longer give a meaningful fraction. It must go on reading 1.
    s.SetPoints({{0, 0, 0}});
    world.Step(1.0f / 60);
    EXPECT_EQ(f.Fraction(), 1.0f);
}

}  // namespace
