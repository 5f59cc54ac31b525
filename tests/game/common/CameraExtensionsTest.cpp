/*
 * Checks camera moves, field of view changes and shakes by starting them, stepping frames of 1/60
 * s and comparing the pose part way and at the end. The move tests hang the camera under a turned
 * rig, so a mix-up of world and local space shows. The shake tests use a camera without that rig
 * and compare it with the rotation saved in SetUp. They also follow ShakeTween, which is shared by
 * all cameras: while it is set, further shakes are dropped, so every way a shake can end has to
 * clear it.
 */
#include "game/common/CameraExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/tween/Tween.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::SameRotation;
using testing::TestWorld;
using testing::Yaw;

void ExpectNear(const Vec3& got, const Vec3& expected, float tolerance = 1e-3f) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "axis " << i;
}

class CameraExtensionsTest : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        // A moved and turned parent tells world values from local ones.
        rig = &world.CreateObject("rig").Node();
        rig->SetPosition({0, 0, 5});
        rig->SetEulerAngles({0, 90, 0});
        camera = &MakeCamera("camera");
        camera->Node().SetParent(rig, false);
    }

    engine::SceneNode& CameraNode() { return camera->Node(); }

    engine::SceneNode* rig = nullptr;
    engine::Camera* camera = nullptr;
};

// One move function and the space it works in; local also picks which accessors the test reads the
// pose back with.
struct MoveCase {
    const char* name;
    bool local;
    std::function<void(engine::Camera&, const Vec3&, const Vec3&, float)> move;
};

TEST_F(CameraExtensionsTest, MovesTweenPositionAndRotationLinearlyInTheirSpace) {
    const MoveCase cases[] = {
        {"world", false,
         [](engine::Camera& c, const Vec3& p, const Vec3& e, float d) {
             CameraExtensions::TransitionCamera(c, p, e, d);
         }},
        {"local", true,
         [](engine::Camera& c, const Vec3& p, const Vec3& e, float d) {
             CameraExtensions::TransitionCameraLocal(c, p, e, d);
         }},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves the camera at its end pose, so each case starts again from the
        // rig's own pose: world (0, 0, 5) with yaw 90, or local zero.
        CameraNode().SetLocalPosition({0, 0, 0});
        CameraNode().SetLocalRotation(Quat(1, 0, 0, 0));
        const Vec3 start = c.local ? CameraNode().LocalPosition() : CameraNode().Position();
        const float startYaw = c.local ? CameraNode().LocalEulerAngles().y : CameraNode().EulerAngles().y;
        const Vec3 end{4, 2, -6};
        const float endYaw = startYaw + 60;  // the short way round
        c.move(*camera, end, {0, endYaw, 0}, 1.0f);
        Frames(30);
        // Half of the 60 frames gives the plain midpoint because the move is linear: (2, 1, -0.5)
        // in world space, (2, 1, -3) in local space.
        ExpectNear(c.local ? CameraNode().LocalPosition() : CameraNode().Position(), (start + end) * 0.5f);
        const float yaw = c.local ? CameraNode().LocalEulerAngles().y : CameraNode().EulerAngles().y;
        // Compared as a difference of angles, so the result does not depend on how the yaw is
        // wrapped.
        EXPECT_NEAR(engine::DeltaAngle(startYaw, yaw), 30.0f, 1e-2f);
        // One frame more than the move needs, so rounding in the summed frame times cannot leave
        // it just short of its end. The other tests here add a spare frame for the same reason.
        Frames(31);
        ExpectNear(c.local ? CameraNode().LocalPosition() : CameraNode().Position(), end);
        const Quat endRotation = engine::EulerToQuat({0, endYaw, 0});
        EXPECT_TRUE(
            SameRotation(c.local ? CameraNode().LocalRotation() : CameraNode().Rotation(), endRotation));
    }
}

TEST_F(CameraExtensionsTest, MovesToATargetNodeTakeItsWorldOrLocalPose) {
    engine::SceneNode& marker = world.CreateObject("marker").Node();
    engine::SceneNode& holder = world.CreateObject("holder").Node();
    holder.SetPosition({10, 0, 0});
    marker.SetParent(&holder, false);
    marker.SetLocalPosition({1, 2, 3});
    marker.SetLocalEulerAngles({10, 20, 0});

    // The marker's world position is (11, 2, 3), its holder's x added to its own; the camera has
    // to reach that in spite of its own parent.
    CameraExtensions::TransitionCamera(*camera, marker, 0.5f);
    Frames(31);
    ExpectNear(CameraNode().Position(), marker.Position());
    EXPECT_TRUE(SameRotation(CameraNode().Rotation(), marker.Rotation()));

    // The marker's local numbers are taken over as they are, although the two nodes have different
    // parents: the camera ends at (1, 2, 3) under the rig, not at the marker's place in the world.
    CameraExtensions::TransitionCameraLocal(*camera, marker, 0.5f, 0.0f);
    Frames(31);
    ExpectNear(CameraNode().LocalPosition(), {1, 2, 3});
    EXPECT_TRUE(SameRotation(CameraNode().LocalRotation(), marker.LocalRotation()));
}

TEST_F(CameraExtensionsTest, AMoveDuringAMoveStartsFromThePoseReached) {
    CameraExtensions::TransitionCameraLocal(*camera, {10, 0, 0}, {0, 0, 0}, 1.0f);
    Frames(30);
    ExpectNear(CameraNode().LocalPosition(), {5, 0, 0});
    // The second move starts at (5, 0, 0), so half way to (0, 10, 0) is (2.5, 5, 0). The last
    // check also shows that the first move no longer pulls x towards 10.
    CameraExtensions::TransitionCameraLocal(*camera, {0, 10, 0}, {0, 0, 0}, 1.0f);
    Frames(30);
    ExpectNear(CameraNode().LocalPosition(), {2.5f, 5, 0});
    Frames(31);
    ExpectNear(CameraNode().LocalPosition(), {0, 10, 0});
}

TEST_F(CameraExtensionsTest, LocalMoveWaitsForItsDelay) {
    CameraNode().SetLocalPosition({1, 1, 1});
    CameraExtensions::TransitionCameraLocal(*camera, world.CreateObject("target").Node(), 1.0f, 0.5f);
    // The delay lasts 30 frames, so after 29 the camera must not have moved.
    Frames(29);
    ExpectNear(CameraNode().LocalPosition(), {1, 1, 1});
    Frames(31);  // 1 s: half way through the move
    ExpectNear(CameraNode().LocalPosition(), {0.5f, 0.5f, 0.5f});
    Frames(31);
    ExpectNear(CameraNode().LocalPosition(), {0, 0, 0});
}

TEST_F(CameraExtensionsTest, FieldOfViewChangesAndMovesNeverCancelEachOther) {
    camera->SetFieldOfView(60);
    CameraExtensions::ChangeFOV(*camera, 30, 1.0f);
    Frames(30);
    EXPECT_NEAR(camera->FieldOfView(), 45, 1e-2f);
    CameraExtensions::TransitionCameraLocal(*camera, {0, 0, 8}, {0, 0, 0}, 1.0f);
    Frames(15);
    // 45 frames into the first change the angle is 60 - 30 * 0.75 = 37.5, and the new change
    // starts from there. It is half done 15 frames later, at 63.75, when the move has run 30 of
    // its 60 frames and stands at z = 4.
    CameraExtensions::ChangeFOV(*camera, 90, 0.5f);  // replaces the first change, not the move
    Frames(15);
    EXPECT_NEAR(camera->FieldOfView(), (37.5f + 90) * 0.5f, 1e-2f);
    ExpectNear(CameraNode().LocalPosition(), {0, 0, 4});
    Frames(31);
    EXPECT_NEAR(camera->FieldOfView(), 90, 1e-4f);
    ExpectNear(CameraNode().LocalPosition(), {0, 0, 8});
}

// ---- shake

class CameraShakeTest : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        camera = &MakeCamera("camera", {10, 20, 0});
        rest = camera->Node().LocalRotation();
    }
    // Compares the parts exactly, without a tolerance: a finished shake has to put back the saved
    // rotation itself, not one that is merely close. Swinging back by the same angle could leave a
    // rounding error that would add up over many shakes.
    void ExpectAtRest(const engine::Camera& c, const Quat& restRotation) {
        const Quat now = c.Node().LocalRotation();
        EXPECT_EQ(now.w, restRotation.w);
        EXPECT_EQ(now.x, restRotation.x);
        EXPECT_EQ(now.y, restRotation.y);
        EXPECT_EQ(now.z, restRotation.z);
    }

    engine::Camera* camera = nullptr;
    Quat rest{1, 0, 0, 0};
};

TEST_F(CameraShakeTest, SwingsToOneSideThenTheOtherAndBackThenSnapsToRest) {
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
    EXPECT_NEAR(Yaw(camera->Node()), 25, 1e-3f) << "the first swing is set at once";
    EXPECT_NEAR(camera->Node().LocalEulerAngles().x, 10, 1e-3f);
    EXPECT_TRUE(CameraExtensions::ShakeTween());
    // 0.05 s to the far side (rest - 5), 0.05 s back; frames of 1/60 s.
    const float expectedYaw[] = {21.6667f, 18.3333f, 15.0f, 18.3333f, 21.6667f};
    // The swing from 25 to 15 takes three frames, 3.3333 degrees each, and the way back climbs by
    // the same steps.
    for (float yaw : expectedYaw) {
        Frames(1);
        EXPECT_NEAR(Yaw(camera->Node()), yaw, 0.01f);
    }
    // The sixth frame would bring the yaw back to 25, not to 20, so the rest rotation has to be
    // set separately when the shake ends.
    Frames(2);
    ExpectAtRest(*camera, rest);
    EXPECT_FALSE(CameraExtensions::ShakeTween());

    CameraExtensions::Shake(*camera, {1, 0, 0}, 2);  // free to shake again
    EXPECT_NEAR(camera->Node().LocalEulerAngles().x, 12, 1e-3f);
}

TEST_F(CameraShakeTest, RequestsWhileAShakeRunsAreDroppedOnAnyCamera) {
    engine::Camera& other = MakeCamera("other", {0, 45, 0});
    const Quat otherRest = other.Node().LocalRotation();
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
    const Quat swung = camera->Node().LocalRotation();
    CameraExtensions::Shake(*camera, {1, 0, 0}, 10);
    EXPECT_TRUE(SameRotation(camera->Node().LocalRotation(), swung, 1e-7f));
    // The running shake lasts six frames, so these five requests all fall inside it. Since a first
    // swing is set at once, an accepted request would show directly as yaw 50 in place of 45.
    for (int frame = 0; frame < 5; ++frame) {
        CameraExtensions::Shake(other, {0, 1, 0}, 5);
        ExpectAtRest(other, otherRest);
        Frames(1);
    }
    Frames(3);
    ExpectAtRest(*camera, rest);
    ExpectAtRest(other, otherRest);
    EXPECT_NEAR(camera->Node().LocalEulerAngles().x, 10, 1e-3f) << "the dropped request left no trace";
}

// One way to end a shake early; kill gets the world as well as the camera because some ways go
// through the tween manager.
struct KillCase {
    const char* name;
    std::function<void(engine::World&, engine::Camera&)> kill;
};

TEST_F(CameraShakeTest, AKilledShakeRestoresItsCameraAndLetsTheNextOneRun) {
    const KillCase cases[] = {
        {"all tweens killed",
         [](engine::World& w, engine::Camera&) { engine::TweenManager::Of(w).KillAll(); }},
        {"node's tweens killed",
         [](engine::World& w, engine::Camera& c) { engine::TweenManager::Of(w).KillTarget(&c.Node()); }},
        {"move on the same camera",
         [](engine::World&, engine::Camera& c) {
             // The move aims at the rest angles. Had it started from the swung yaw of about 18.33,
             // it would still be near 18.36 a frame later and fail the check, so the shake must be
             // undone before the move reads its start.
             CameraExtensions::TransitionCameraLocal(c, c.Node().LocalPosition(), {10, 20, 0}, 1.0f);
         }},
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.name);
        CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
        // Two frames in, the yaw is 18.33, clearly off the rest angle of 20, so a missing restore
        // is noticed.
        Frames(2);
        c.kill(world, *camera);
        Frames(1);
        EXPECT_TRUE(SameRotation(camera->Node().LocalRotation(), rest, 1e-6f))
            << "yaw " << Yaw(camera->Node()) << " instead of the rest angle";
        EXPECT_FALSE(CameraExtensions::ShakeTween());
        // The third case leaves a one second move running, which would go on writing the rotation
        // during the next shake.
        engine::TweenManager::Of(world).KillAll();
        camera->Node().SetLocalRotation(rest);

        CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
        EXPECT_NEAR(Yaw(camera->Node()), 25, 1e-3f) << "a new shake runs";
        Frames(8);
        ExpectAtRest(*camera, rest);
    }
}

// The end gate kills the camera's tweens and parks it, all in one frame: the killed shake must
// not put its old angles back over the parked pose at the frame's end.
TEST_F(CameraShakeTest, AKilledShakeLeavesAPoseSetAfterTheKill) {
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
    Frames(2);
    // The restore has to happen inside this call. Put off until the tweens are next updated, it
    // would overwrite the pose set below.
    engine::TweenManager::Of(world).KillTarget(&camera->Node());
    const Quat parked = engine::EulerToQuat({30, 200, 0});
    camera->Node().SetLocalRotation(parked);
    Frames(1);
    EXPECT_TRUE(SameRotation(camera->Node().LocalRotation(), parked, 1e-7f))
        << "yaw " << Yaw(camera->Node()) << " instead of the parked 200";
    EXPECT_FALSE(CameraExtensions::ShakeTween()) << "and the next shake may run";
}

TEST_F(CameraShakeTest, ShakeRightAfterKillingAllTweensIsNotDropped) {
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
    Frames(1);
    engine::TweenManager::Of(world).KillAll();
    // No frame passes between the kill and this request, so ShakeTween must already be clear. The
    // yaw was 21.67 before the kill: starting from there would give 18.67, starting from rest
    // gives 17.
    CameraExtensions::Shake(*camera, {0, -1, 0}, 3);
    EXPECT_NEAR(Yaw(camera->Node()), 17, 1e-3f) << "swung from the restored rest angle";
    Frames(8);
    ExpectAtRest(*camera, rest);
}

TEST_F(CameraShakeTest, ACameraDestroyedMidShakeDoesNotBlockLaterShakes) {
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);
    Frames(1);
    world.Destroy(camera->Object());
    // Gives the destruction and the tween update time to take effect before ShakeTween is read.
    Frames(2);
    EXPECT_FALSE(CameraExtensions::ShakeTween());
    engine::Camera& next = MakeCamera("next");
    CameraExtensions::Shake(next, {0, 1, 0}, 5);
    EXPECT_NEAR(Yaw(next.Node()), 5, 1e-3f);
}

}  // namespace
}  // namespace Vellicor
