/*
 * Places small levels from JSON text, each with a target and a rig carrying CameraFollow, then
 * moves the target and compares the rig's position after a few frames. The first frame with a
 * target fixes the offset between the two, so the tests run one before moving anything. From then
 * on the goal on each axis is (target + offset) * ratio, reached at once or by smoothing. Tests
 * that place several levels destroy each before the next, since the nodes are looked up by name.
 */
#include "game/common/CameraFollow.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/common/PassCases.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using engine::Vec3;
using testing::TestWorld;

void ExpectNear(const Vec3& got, const Vec3& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "axis " << i;
}

// Writes a plain decimal that JSON accepts, such as 0.500000 for 0.5.
std::string Num(float v) {
    return std::to_string(v);
}

// The field values Place writes into the level. As they stand, the rig keeps its full start offset
// and jumps to its goal without smoothing.
struct FollowSettings {
    bool follow = true;
    bool withTarget = true;
    Vec3 ratios{1, 1, 1};
    bool useLerp = false;
    float lerpSpeed = 0;
    std::string loopType = "Frame";
};

class CameraFollowTest : public TestWorld {
  protected:
    // A target at (1, 2, 3) and a rig at (1, 7, -7): offset (0, 5, -10).
    CameraFollow& Place(const FollowSettings& s) {
        std::string fields =
            "\"follow\": " + std::string(s.follow ? "true" : "false") +
            ", \"_xFollowRatio\": " + Num(s.ratios.x) + ", \"_yFollowRatio\": " + Num(s.ratios.y) +
            ", \"_zFollowRatio\": " + Num(s.ratios.z) +
            ", \"_useLerp\": " + std::string(s.useLerp ? "true" : "false") +
            ", \"_lerpSpeed\": " + Num(s.lerpSpeed) + ", \"_loopType\": \"" + s.loopType + "\"";
        // Without this field the target node is still in the level, but the component has no
        // reference to it.
        if (s.withTarget) fields += ", \"followTarget\": {\"ref\": \"target\"}";
        TestWorld::Place(R"({"name": "level", "children": [
            {"id": "target", "name": "target", "node": {"position": [1, 2, 3]}},
            {"name": "rig", "node": {"position": [1, 7, -7]},
             "components": [{"type": "Vellicor::CameraFollow", "fields": {)" +
                         fields + "}}]}]}");
        target = &Named("target").Node();
        rig = &Named("rig").Node();
        return *rig->Object().GetComponent<CameraFollow>();
    }

    // Both are set again by each call of Place and belong to the level placed last.
    engine::SceneNode* target = nullptr;
    engine::SceneNode* rig = nullptr;
};

struct RatioCase {
    Vec3 ratios;
    Vec3 expected;  // with the target moved to (4, 5, 6)
};

TEST_F(CameraFollowTest, RatiosScaleTheWholeGoalCoordinate) {
    const RatioCase cases[] = {
        {{1, 1, 1}, {4, 10, -4}},  // the start offset exactly
        {{1, 0, 1}, {4, 0, -4}},   // y pinned at 0
        {{0.5f, 1, 2}, {2, 10, -8}},
    };
    for (const RatioCase& c : cases) {
        FollowSettings s;
        // With the target at (4, 5, 6) the goal before scaling is (4, 10, -4); ratios (0.5, 1, 2)
        // turn it into (2, 10, -8). The ratio covers the target's part and the offset alike, which
        // is why 0 pins an axis to 0 and not to its start value.
        s.ratios = c.ratios;
        CameraFollow& follow = Place(s);
        Frames(1);
        ExpectNear(follow.Offset(), {0, 5, -10});
        target->SetPosition({4, 5, 6});
        Frames(1);
        ExpectNear(rig->Position(), c.expected);
        // Immediate, so that the names are free when the next case places its level.
        world.DestroyImmediate(Named("level"));
    }
}

TEST_F(CameraFollowTest, StaysPutWithoutFollowOrTarget) {
    FollowSettings off;
    off.follow = false;
    FollowSettings noTarget;
    noTarget.withTarget = false;
    for (const FollowSettings& s : {off, noTarget}) {
        Place(s);
        Frames(1);
        target->SetPosition({40, 50, 60});
        Frames(2);
        ExpectNear(rig->Position(), {1, 7, -7});
        world.DestroyImmediate(Named("level"));
    }

    Place(FollowSettings{});
    Frames(1);
    // The component still holds a reference to the destroyed target here, and the rig has to stay
    // where it was.
    world.Destroy(target->Object());
    Frames(2);
    ExpectNear(rig->Position(), {1, 7, -7});
}

TEST_F(CameraFollowTest, SmoothingApproachesByFrameTimeTimesSpeed) {
    FollowSettings s;
    s.useLerp = true;
    s.lerpSpeed = 6;  // k = 0.1 a frame of 1/60 s
    Place(s);
    Frames(1);
    ExpectNear(rig->Position(), {1, 7, -7});
    target->SetPosition({4, 5, 6});  // goal (4, 10, -4)
    Frames(1);
    // Each frame covers a tenth of what is left: x goes from 1 to 1 + 0.1 * 3 = 1.3, then to 1.3 +
    // 0.1 * 2.7 = 1.57.
    ExpectNear(rig->Position(), {1.3f, 7.3f, -6.7f});
    Frames(1);
    ExpectNear(rig->Position(), {1.57f, 7.57f, -6.43f});

    world.DestroyImmediate(Named("level"));
    // 1000 / 60 is about 16.7; used unclamped, it would throw x far past 4, to about 51.
    s.lerpSpeed = 1000;  // clamped to a full step
    Place(s);
    Frames(1);
    target->SetPosition({4, 5, 6});
    Frames(1);
    ExpectNear(rig->Position(), {4, 10, -4});
}

TEST_F(CameraFollowTest, ActsOnlyInItsChosenPass) {
    world.GetClock().fixedDeltaTime = testing::kFrame;  // one physics step a frame
    for (const testing::PassCase& pass : testing::kPassCases) {
        SCOPED_TRACE(pass.loopType);
        float moved = 0, seen = 0;
        engine::SceneObject& driver = world.CreateObject("driver");
        // The order matters: mover is added before the level and probe after it, so that within
        // the update pass the target moves first, the rig follows, and the probe then reads the
        // result.
        auto& mover = driver.AddComponent<testing::UpdateHook>();
        FollowSettings s;
        s.loopType = pass.loopType;
        Place(s);
        auto& probe = driver.AddComponent<testing::UpdateHook>();
        // Lets the component take its offset while the hooks are still empty and the target stands
        // still.
        Frames(1);
        const float before = rig->Position().x;
        mover.onUpdate = [&] {
            moved += 1;
            target->SetPosition({1 + moved, 2, 3});
        };
        probe.onUpdate = [&] { seen = rig->Position().x; };
        Frames(1);
        // The target moves one unit along x, so the rig is either one unit further or where it
        // was. The value probe saw tells whether the follow ran before it; the position after the
        // frame tells whether it ran after the mover at all.
        EXPECT_FLOAT_EQ(seen, pass.seenByLaterUpdate ? before + 1 : before);
        EXPECT_FLOAT_EQ(rig->Position().x, pass.seenAtFrameEnd ? before + 1 : before);
        world.DestroyImmediate(Named("level"));
        world.DestroyImmediate(driver);
    }
}

TEST_F(CameraFollowTest, LocalModeKeepsTheStartOffsetInTheParentsSpace) {
    TestWorld::Place(
        R"({"name": "level", "node": {"position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
        "children": [
        {"id": "target", "name": "target", "node": {"position": [1, 0, 0]}},
        {"name": "rig", "node": {"position": [1, 2, -3]},
         "components": [{"type": "Vellicor::CameraFollow", "fields": {"follow": true, "localMode": true,
            "followTarget": {"ref": "target"}, "_xFollowRatio": 1, "_yFollowRatio": 1, "_zFollowRatio": 1}}]}]})");
    engine::SceneNode& t = Named("target").Node();
    engine::SceneNode& r = Named("rig").Node();
    Frames(1);
    ExpectNear(r.LocalPosition(), {1, 2, -3});
    // The local offset is (1, 2, -3) - (1, 0, 0) = (0, 2, -3), so the goal is (5, 3, -3) in the
    // parent's space.
    t.SetLocalPosition({5, 1, 0});
    Frames(1);
    ExpectNear(r.LocalPosition(), {5, 3, -3});
}

TEST_F(CameraFollowTest, TargetSetAfterStartIsFollowedFromWhereBothStand) {
    FollowSettings s;
    s.withTarget = false;
    CameraFollow& follow = Place(s);
    Frames(2);
    // The offset is taken once there is a target, from where both stand: (0, 5, -10). The rig
    // therefore does not jump on the next frame, and follows the target's later step from x = 1 to
    // x = 2.
    follow.followTarget = target;
    Frames(1);
    ExpectNear(rig->Position(), {1, 7, -7});
    target->SetPosition({2, 2, 3});
    Frames(1);
    ExpectNear(rig->Position(), {2, 7, -7});

    // New ratios act on the running follow without a new offset: y becomes (2 + 5) * 0 = 0, while
    // x and z stay.
    follow.SetFollowRatios({1, 0, 1});
    Frames(1);
    ExpectNear(rig->Position(), {2, 0, -7});
}

}  // namespace
}  // namespace Vellicor
