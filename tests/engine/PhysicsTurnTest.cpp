// A sphere trigger turned about its own centre (a pickup spinning in place) keeps the bounds and
// overlaps it had without being placed again; one whose centre swings round its node, or that
// comes back to where it was placed, must be placed again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;

class TurnLog : public Behaviour {
    ENGINE_COMPONENT(TurnLog, "TurnLog")
  public:
    std::vector<std::string> seen;
    void OnTriggerEnter(Collider& other) override { seen.push_back("enter:" + other.Object().Name()); }
    void OnTriggerExit(Collider& other) override { seen.push_back("exit:" + other.Object().Name()); }
};

class PhysicsTurnTest : public ::testing::Test {
  protected:
    void SetUp() override { world.GetClock().fixedDeltaTime = kDt; }

    // A sphere trigger of radius 0.5 whose centre sits `center` off its node at the origin.
    SceneObject& Spinner(const Vec3& center) {
        SceneObject& o = world.CreateObject("Spinner");
        auto& sphere = o.AddComponent<SphereCollider>();
        sphere.SetRadius(0.5f);
        sphere.SetCenter(center);
        sphere.SetTrigger(true);
        return o;
    }
    // A still kinematic ball of radius 0.25, with a log of what it enters and leaves.
    TurnLog& Ball(const Vec3& position) {
        SceneObject& o = world.CreateObject("Ball");
        o.Node().SetPosition(position);
        o.AddComponent<SphereCollider>().SetRadius(0.25f);
        o.AddComponent<RigidBody>().SetKinematic(true);
        return o.AddComponent<TurnLog>();
    }
    void Turn(SceneObject& o, float degrees) { o.Node().SetLocalRotation(EulerToQuat({0, degrees, 0})); }
    void Frames(int n) { world.StepFrames(n, kDt); }

    World world;
};

TEST_F(PhysicsTurnTest, ASphereSpinningAboutItsCentreKeepsItsOverlapsAndSeesAnArrival) {
    SceneObject& spinner = Spinner({0, 0.8f, 0});
    TurnLog& log = Ball({0, 0.8f, 1.5f});
    for (int frame = 0; frame < 30; ++frame) {
        Turn(spinner, 13.0f * static_cast<float>(frame));
        Frames(1);
    }
    EXPECT_TRUE(log.seen.empty());
    // The ball comes to the spinner and stops there, while the spinner keeps spinning.
    int entered = -1;
    for (int frame = 0; frame < 30; ++frame) {
        Turn(spinner, 7.0f * static_cast<float>(frame));
        log.Object().Node().SetPosition({0, 0.8f, std::max(1.5f - 0.1f * static_cast<float>(frame), 0.3f)});
        Frames(1);
        if (entered < 0 && !log.seen.empty()) entered = frame;
    }
    EXPECT_EQ(log.seen, (std::vector<std::string>{"enter:Spinner"}));
    EXPECT_EQ(entered, 8) << "enters once the centres are less than 0.75 apart (z = 0.7)";
    for (int frame = 0; frame < 20; ++frame) {
        Turn(spinner, 11.0f * static_cast<float>(frame));
        Frames(1);
    }
    EXPECT_EQ(log.seen, (std::vector<std::string>{"enter:Spinner"})) << "spinning in place, it stays";
}

TEST_F(PhysicsTurnTest, ASphereWhoseCentreSwingsRoundIsPlacedAgainEachTime) {
    // The centre 1 m off the node: at 0 degrees it is at x = 1, at 180 at x = -1 over the ball.
    SceneObject& spinner = Spinner({1, 0.5f, 0});
    TurnLog& log = Ball({-1, 0.5f, 0});
    Frames(2);
    EXPECT_TRUE(log.seen.empty());
    Turn(spinner, 180);
    Frames(1);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"enter:Spinner"}));
    // Back to exactly the first placement: the one remembered must be the last, not the first.
    Turn(spinner, 0);
    Frames(1);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"enter:Spinner", "exit:Spinner"}));
    Turn(spinner, 180);
    Frames(1);
    Turn(spinner, 180);
    Frames(1);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"enter:Spinner", "exit:Spinner", "enter:Spinner"}));
    // Queries see it where it is too.
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    constexpr auto kWithTriggers = TriggerInteraction::Collide;
    EXPECT_EQ(physics.OverlapSphere({-1, 0.5f, 0}, 0.1f, kAllLayers, kWithTriggers).size(), 2u);
    EXPECT_TRUE(physics.OverlapSphere({1, 0.5f, 0}, 0.1f, kAllLayers, kWithTriggers).empty());
}

}  // namespace
