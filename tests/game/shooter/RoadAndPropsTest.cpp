// The road laid from chunks, its buildings, the shells' contacts, and the road-side props.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Render.h"
#include "game/common/InfinityPattern.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/LevelCreator.h"
#include "game/shooter/RoadSegment.h"
#include "game/shooter/TankBulletFire.h"
#include "tests/game/shooter/ShooterTestWorld.h"

namespace Vellicor::testing {
namespace {

// Checks how the road is chained from chunks and lined with buildings, what a tank shell does to
// the thing it meets, and how the train, the police lights and the figure of eight keep time. Each
// test places the few objects it needs, steps the frames and then reads positions, active flags or
// health. Only the road test has a tank, which the road layer must put on its first chunk. Motion
// and switching run on the scene's clock, so expected values follow from frames divided by sixty,
// scaled where time is slowed.
class RoadTest : public ShooterTestWorld {};

TEST_F(RoadTest, ChunksAreLaidInListOrderEachAtTheEndOfTheOneBefore) {
    MakeGameManager(1);
    engine::SceneObject& tank = MakeTank();
    Place(
        R"({"name": "RoadLayer", "components": [{"type": "Vellicor::LevelCreator", "fields": {"_roadChunks": [
        {"asset": "Templates/Shooter/Chunks/Left"}, {"asset": "Templates/Shooter/Chunks/Straight"},
        {"asset": "Templates/Shooter/Chunks/Right"}]}}]})");
    // The manager and the tank are in place before this frame, in which the layer builds the road
    // and hands the tank its spline.
    Frames(1);
    const auto& chunks = Named("RoadLayer").GetComponent<LevelCreator>()->Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0]->Name(), "Left");
    EXPECT_EQ(chunks[1]->Name(), "Straight");
    EXPECT_EQ(chunks[2]->Name(), "Right");
    EXPECT_NEAR(glm::length(chunks[0]->Node().Position()), 0, 1e-5);
    // Position and rotation are both compared: after a bend, a chunk placed at the right point but
    // not turned would leave a kink in the road.
    for (int i = 1; i < 3; ++i) {
        const engine::SceneNode* end = chunks[i - 1]->GetComponent<RoadSegment>()->getEndPoint();
        EXPECT_NEAR(glm::distance(chunks[i]->Node().Position(), end->Position()), 0, 1e-3) << "chunk " << i;
        EXPECT_TRUE(SameRotation(chunks[i]->Node().Rotation(), end->Rotation(), 1e-4f)) << "chunk " << i;
    }
    // The tank starts on the first chunk's spline.
    EXPECT_EQ(tank.GetComponent<engine::SplineFollower>()->GetSpline(),
              chunks[0]->GetComponent<engine::Spline>());
    EXPECT_FLOAT_EQ(tank.GetComponent<engine::SplineFollower>()->Distance(), 0);

    // Buildings: two wide and deep, two or three high, turned towards the road by their side.
    int count = 0;
    // The side is read from the building's x position: at or right of 0 it faces -90 degrees, left
    // of it 90. Height is compared exactly, since 2 and 3 are the two permitted values.
    for (const auto& chunk : chunks)
        for (const auto& ref : chunk->GetComponent<RoadSegment>()->Buildings()) {
            const engine::SceneObject& b = *ref.Get();
            const engine::Vec3 s = b.Node().LocalScale();
            EXPECT_FLOAT_EQ(s.x, 2);
            EXPECT_FLOAT_EQ(s.z, 2);
            EXPECT_TRUE(s.y == 2 || s.y == 3) << s.y;
            const float yaw = Yaw(b.Node());
            EXPECT_NEAR(yaw, b.Node().Position().x >= 0 ? -90 : 90, 1e-3);
            ++count;
        }
    // Keeps the loop from passing with nothing to check if the chunks came out without buildings.
    EXPECT_GT(count, 10);
}

// Shares its name with a struct in the enemy tests; the unnamed namespace keeps the two apart as
// long as they are compiled separately.
struct ShellCase {
    const char* name;
    const char* tag;
    // Whether the target's own collider is a trigger; the shell's is one in each case.
    bool trigger;
    bool damaged;
    bool otherDestroyed;
    const char* log;
};
void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellContactTest : public ShooterTestWorld, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(ShellContactTest, TheTagDecidesExplosionDamageAndWhatIsDestroyed) {
    const ShellCase& c = GetParam();
    MakeGameManager(1);
    // The target carries an EnemyHealth of 300 whatever its tag, so damage dealt to the wrong kind
    // of object would show.
    engine::SceneObject& target = Place(std::string(R"({"name": "Target", "tag": ")") + c.tag +
                                        R"(", "node": {"position": [0, 1, 30]}, "components": [
        {"type": "RigidBody", "fields": {"isKinematic": true}},
        {"type": "BoxCollider", "fields": {"size": [2, 2, 2], "isTrigger": )" +
                                        (c.trigger ? "true" : "false") + R"(}},
        {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 300}}]})");
    engine::SceneObject& shell = Place(R"({"name": "Shell", "node": {"position": [0, 1, 0]}, "components": [
        {"type": "RigidBody", "fields": {"useGravity": false}}, {"type": "SphereCollider", "fields": {"isTrigger": true, "radius": 0.3}},
        {"type": "Vellicor::TankBulletFire", "fields": {"_bulletSpeed": 300}}]})");
    // Thirty units at speed 300 take a tenth of a second, about 6 frames, so 20 frames leave room
    // for the contact and the removal.
    shell.GetComponent<TankBulletFire>()->SetTarget({0, 1, 30});
    Frames(20);
    EXPECT_EQ(world.FindByName("Shell", true), nullptr) << "the shell ends at its first contact";
    // Comparing against the flag checks both directions: a rocket must be gone, and the other
    // targets must still be there.
    EXPECT_EQ(world.FindByName("Target", true) == nullptr, c.otherDestroyed);
    // `target` may be read only if it survived; a hit takes 100 of its 300.
    if (!c.otherDestroyed) {
        EXPECT_EQ(target.GetComponent<EnemyHealth>()->CurrentHealth(), c.damaged ? 200.0f : 300.0f);
    }
    if (*c.log) {
        EXPECT_TRUE(engine::Log::Contains(c.log)) << c.log;
    }
}

// Enemies and helicopters are treated alike, down to the log text. A rocket is destroyed outright
// instead of losing health, and an untagged object stops the shell but keeps its 300.
INSTANTIATE_TEST_SUITE_P(Shells, ShellContactTest,
                         ::testing::Values(ShellCase{"Enemy", "Enemy", false, true, false, "Hit Enemy"},
                                           ShellCase{"Helicopter", "Helicopter", false, true, false,
                                                     "Hit Enemy"},
                                           ShellCase{"Rocket", "Rocket", true, false, true, "hit Rocket"},
                                           ShellCase{"AnythingElse", "Untagged", false, false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadTest, AShellThatMeetsNothingVanishesAfterTwoSeconds) {
    engine::SceneObject& shell = Place(R"({"name": "Shell", "components": [
        {"type": "RigidBody", "fields": {"useGravity": false}}, {"type": "SphereCollider", "fields": {"isTrigger": true}},
        {"type": "Vellicor::TankBulletFire", "fields": {"_bulletSpeed": 10}}]})");
    shell.GetComponent<TankBulletFire>()->SetTarget({0, 0, 100});
    // At speed 10 the shell has covered about 20 of its 100 units, so its end comes from its
    // lifetime and not from arriving. It must still exist at 118 frames (1.97 s) and be gone at
    // 122 (2.03 s).
    Frames(118);
    EXPECT_NE(world.FindByName("Shell", true), nullptr);
    Frames(4);
    EXPECT_EQ(world.FindByName("Shell", true), nullptr);
}

TEST_F(RoadTest, TheTrainRunsAlongMinusZAtItsSpeedWhateverItsHalfTurn) {
    engine::SceneObject& a = Place(R"({"name": "A", "components": [{"type": "MoveTrain"}]})");
    engine::SceneObject& b =
        Place(R"({"name": "B", "node": {"rotation": [0, 180, 0]}, "components": [{"type": "MoveTrain"}]})");
    engine::SceneObject& c =
        Place(R"({"name": "C", "node": {"rotation": [0, 90, 0]}, "components": [{"type": "MoveTrain"}]})");
    // One second at 35 units a second. The half turn of B changes nothing, while the quarter turn
    // of C sends it towards plus z.
    Frames(60);
    EXPECT_NEAR(a.Node().Position().z, -35, 0.01);
    EXPECT_NEAR(b.Node().Position().z, -35, 0.01);
    EXPECT_NEAR(c.Node().Position().z, 35, 0.01);
}

TEST_F(RoadTest, PoliceLightsSwitchAtOnceThenEveryHalfSecondOfGameTime) {
    Place(
        R"({"name": "Bar", "components": [{"type": "PoliceLights", "fields": {"_leftLight": {"ref": "l"}, "_rightLight": {"ref": "r"}}}],
        "children": [{"id": "l", "name": "L"}, {"id": "r", "name": "R", "active": false}]})");
    Frames(1);
    EXPECT_FALSE(Named("L").ActiveSelf()) << "the left light switches in the first frame";
    EXPECT_FALSE(Named("R").ActiveSelf());
    // Half a second on, the left light is switched back and the right one switched for the first
    // time, so both are on.
    Frames(30);
    EXPECT_TRUE(Named("L").ActiveSelf());
    EXPECT_TRUE(Named("R").ActiveSelf());
    Utils::ChangeTimeScale(0.5f, 0, 0);
    // At half speed these 31 frames are about 0.26 s of game time, too short for a switch; the
    // next 30 bring it to about 0.51 s and the left light goes off.
    Frames(31);
    EXPECT_TRUE(Named("L").ActiveSelf()) << "half speed: a switch every real second";
    Frames(30);
    EXPECT_FALSE(Named("L").ActiveSelf());
}

TEST_F(RoadTest, TheFigureOfEightFollowsTheSceneClockAndTheTrailWaits) {
    engine::SceneObject& o = Place(R"({"name": "Eight", "node": {"position": [1, 2, 3]}, "components": [
        {"type": "Vellicor::InfinityPattern", "fields": {"_trailObject": {"ref": "trail"}}}],
        "children": [{"id": "trail", "name": "Trail", "active": false}]})");
    // Checks the curve by itself first: it passes through its centre at time 0 and reaches its
    // full 3 to the right, level with the centre, at a fifth of pi.
    const engine::Vec3 right = InfinityPattern::Offset(5, 3, 1, M_PI / 5);
    EXPECT_NEAR(right.x, 3, 1e-5);
    EXPECT_NEAR(right.y, 0, 1e-5);
    EXPECT_NEAR(glm::length(InfinityPattern::Offset(5, 3, 1, 0)), 0, 1e-6);
    // 11 frames are 0.18 s and 13 are 0.22 s, on either side of the trail's delay.
    Frames(11);
    EXPECT_FALSE(Named("Trail").ActiveSelf());
    Frames(2);
    EXPECT_TRUE(Named("Trail").ActiveSelf()) << "0.2 s after it was enabled";
    const double t = world.GetClock().TimeSinceSceneLoad();
    // The JSON sets none of the 5, 3 and 1, so this relies on the component's defaults; changing
    // those means changing the test. The offset is added to the starting position and taken from
    // the scene clock, so it does not build up from frame to frame.
    const engine::Vec3 expected = engine::Vec3(1, 2, 3) + InfinityPattern::Offset(5, 3, 1, t);
    EXPECT_NEAR(glm::distance(o.Node().LocalPosition(), expected), 0, 1e-4);
}

}  // namespace
}  // namespace Vellicor::testing
