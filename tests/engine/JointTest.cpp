// Joints between bodies: a pendulum keeps its length, a dropped joint lets go, a kinematic body
// switched to dynamic keeps its joints, and a joint without a second body holds nothing.

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

class JointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetEcho(false);
        Log::Clear();
        // The fixture's world is made the current one before any body is created in it.
        world.MakeCurrent();
    }
    void TearDown() override { Log::SetEcho(true); }

    RigidBody& Body(const char* name, const Vec3& at, bool kinematic) {
        SceneObject& o = world.CreateObject(name);
        // The object is placed before it gets its RigidBody, so the body starts at the wanted
        // spot.
        o.Node().SetPosition(at);
        o.AddComponent<BoxCollider>().SetSize(Vec3(0.4f));
        RigidBody& b = o.AddComponent<RigidBody>();
        b.SetKinematic(kinematic);
        return b;
    }

    World world;
};

TEST_F(JointTest, APendulumKeepsItsLengthAndSwings) {
    RigidBody& pivot = Body("Pivot", {0, 5, 0}, true);
    RigidBody& bob = Body("Bob", {2, 5, 0}, false);
    Joint& joint = bob.Object().AddComponent<Joint>();
    joint.connectedBody = &pivot;
    // The anchor is relative to the bob: (2, 5, 0) + (-2, 0, 0) = (0, 5, 0). The distance between
    // the two bodies should therefore stay 2.
    joint.anchor = Vec3(-2, 0, 0);  // at the pivot's centre
    joint.axis = Vec3(-1, 0, 0);
    // The bob turns by about 90 degrees on its way to the bottom and further on the other side, so
    // the limit has to be wide.
    joint.swingLimit = 170;
    world.StepFrames(3);
    EXPECT_TRUE(joint.IsConnected());
    // Starts at the bob's own height. Hanging straight down would be 5 - 2 = 3, so a lowest point
    // under 3.5 means it really swung.
    float lowest = 5;
    for (int i = 0; i < 120; ++i) {
        world.StepFrames(1);
        const float length = glm::distance(bob.Position(), pivot.Position());
        EXPECT_NEAR(length, 2, 0.2f) << "frame " << i;
        lowest = std::min(lowest, bob.Position().y);
    }
    EXPECT_LT(lowest, 3.5f);  // it swung down instead of falling away or hanging still
}

TEST_F(JointTest, DisablingTheJointLetsGo) {
    RigidBody& pivot = Body("Pivot", {0, 5, 0}, true);
    RigidBody& bob = Body("Bob", {0, 4, 0}, false);
    Joint& joint = bob.Object().AddComponent<Joint>();
    joint.connectedBody = &pivot;
    joint.anchor = Vec3(0, 1, 0);
    // The bob hangs one unit under the pivot and must first hold still at 4. Otherwise the fall
    // after disabling would prove nothing.
    world.StepFrames(30);
    EXPECT_NEAR(bob.Position().y, 4, 0.1f);
    joint.SetEnabled(false);
    world.StepFrames(30);
    EXPECT_LT(bob.Position().y, 3);
}

TEST_F(JointTest, JoinedKinematicBodiesStayJoinedWhenTheyFall) {
    RigidBody& torso = Body("Torso", {0, 5, 0}, true);
    RigidBody& arm = Body("Arm", {0.6f, 5, 0}, true);
    Joint& joint = arm.Object().AddComponent<Joint>();
    joint.connectedBody = &torso;
    // The joint sits half way between the bodies, at x = 0.3. The boxes are 0.4 wide and leave a
    // gap of 0.2, so the arm can be moved along z only through the joint.
    joint.anchor = Vec3(-0.3f, 0, 0);
    world.StepFrames(5);
    torso.SetKinematic(false);
    arm.SetKinematic(false);
    torso.AddForce(Vec3(0, 0, 10), ForceMode::Impulse);
    world.StepFrames(40);
    EXPECT_TRUE(joint.IsConnected());
    EXPECT_NEAR(glm::distance(arm.Position(), torso.Position()), 0.6f, 0.1f);
    EXPECT_GT(arm.Position().z, 1);  // pulled along by the torso
}

TEST_F(JointTest, AJointWithoutASecondBodyHoldsNothing) {
    RigidBody& bob = Body("Bob", {0, 4, 0}, false);
    Joint& joint = bob.Object().AddComponent<Joint>();
    // The missing body is reported in the log, and the bob falls as if it had no joint.
    world.StepFrames(30);
    EXPECT_FALSE(joint.IsConnected());
    EXPECT_LT(bob.Position().y, 3.5f);
    EXPECT_NE(Log::Text().find("no connectedBody"), std::string::npos);
}

TEST_F(JointTest, DestroyingABodyDropsItsJoints) {
    RigidBody& pivot = Body("Pivot", {0, 5, 0}, true);
    RigidBody& bob = Body("Bob", {0, 4, 0}, false);
    Joint& joint = bob.Object().AddComponent<Joint>();
    joint.connectedBody = &pivot;
    joint.anchor = Vec3(0, 1, 0);
    world.StepFrames(10);
    // The pivot reference is dead after this line. The joint on the surviving bob must let go by
    // itself.
    world.Destroy(pivot.Object());
    world.StepFrames(30);  // no dangling constraint in the step
    EXPECT_FALSE(joint.IsConnected());
    EXPECT_LT(bob.Position().y, 3.5f);
}

}  // namespace
