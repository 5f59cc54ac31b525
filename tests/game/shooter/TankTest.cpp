// The tank: rail movement and the end gate, aiming and slow motion, the cannon and its shells,
// and its health.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Render.h"
#include "game/common/CameraExtensions.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/RotateWheels.h"
#include "game/shooter/TankBulletFire.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/TankTurretMovement.h"
#include "tests/game/shooter/ShooterTestWorld.h"

namespace Vellicor::testing {
namespace {

// Each test starts from the same point: the tank has its road and one frame has run, but nothing
// has been pressed yet.
class TankTest : public ShooterTestWorld {
  protected:
    // The base SetUp runs first because the helpers below rely on its world. The spline is
    // assigned before the first frame, so that frame already runs with a road.
    void SetUp() override {
        ShooterTestWorld::SetUp();
        MakeGameManager(1);
        tank = &MakeTank();
        mover = tank->GetComponent<BezierMover>();
        follower = tank->GetComponent<engine::SplineFollower>();
        mover->setSpline(&Road());
        Frames(1);
    }
    engine::SceneObject* tank = nullptr;
    BezierMover* mover = nullptr;
    engine::SplineFollower* follower = nullptr;
};

TEST_F(TankTest, WaitsForThePressThenRollsAtCruisingSpeedWithTracksScrollingAndKickingUpDust) {
    const auto& dust = *Named("Dust").GetComponent<engine::ParticleEffect>();
    Frames(30);
    EXPECT_FLOAT_EQ(follower->Distance(), 0);
    EXPECT_FALSE(tank->GetComponent<RotateWheels>()->IsRotating());
    EXPECT_FALSE(dust.IsPlaying());
    Tap();
    EXPECT_FLOAT_EQ(follower->followSpeed, 70);
    EXPECT_TRUE(tank->GetComponent<RotateWheels>()->IsRotating());
    EXPECT_TRUE(dust.IsPlaying());
    Frames(60);
    // 60 frames are one second, so a speed of 70 covers about 70 units. One frame is 70 / 60 =
    // 1.17 units, so the tolerance of 2.5 allows a slip of two frames.
    EXPECT_NEAR(follower->Distance(), 70, 2.5);
    const auto& lines = *Named("SpeedLines").GetComponent<engine::ParticleEffect>();
    EXPECT_FALSE(lines.IsPlaying());
    Frames(60);
    EXPECT_TRUE(lines.IsPlaying()) << "speed lines start 2 s after the press once the tank rolls";
}

TEST_F(TankTest, TheSameSplineKeepsTheDistanceANewOneStartsAtZero) {
    Tap();
    Frames(30);
    const float travelled = follower->Distance();
    // Without a clearly non-zero distance, a kept distance could not be told from one reset to
    // zero.
    ASSERT_GT(travelled, 10);
    mover->setSpline(&Road());
    EXPECT_FLOAT_EQ(follower->Distance(), travelled);

    engine::SceneObject& next = Place(R"({"name": "Next", "node": {"position": [0, 0, 50]},
        "components": [{"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 100]]}}]})");
    mover->setSpline(next.GetComponent<engine::Spline>());
    EXPECT_EQ(follower->GetSpline(), next.GetComponent<engine::Spline>());
    EXPECT_FLOAT_EQ(follower->Distance(), 0);
}

TEST_F(TankTest, DestroyedTankIgnoresPressesAndItsSpeedLinesNeverStart) {
    Tap();
    const auto& dust = *Named("Dust").GetComponent<engine::ParticleEffect>();
    ASSERT_TRUE(dust.IsPlaying());
    mover->DisableScripts(true);
    EXPECT_FALSE(dust.IsPlaying()) << "a stopped tank kicks up no dust";
    EXPECT_FALSE(follower->follow);
    EXPECT_FALSE(tank->GetComponent<PlayerTankFire>()->Enabled());
    EXPECT_FALSE(tank->GetComponent<TankTurretMovement>()->Enabled());
    EXPECT_FALSE(Crosshair().ActiveSelf());
    // The tank stands still because follow is off, not because its speed was cleared. followSpeed
    // still reads 70 and the wheels still report rotating, so the distance is the real evidence
    // that it stopped.
    const float stoppedAt = follower->Distance();
    Tap();
    EXPECT_FLOAT_EQ(follower->followSpeed, 70);
    EXPECT_TRUE(tank->GetComponent<RotateWheels>()->IsRotating());
    // Five seconds, well past the two at which the first press would have started the speed lines,
    // so a start that was merely pending would show up.
    Frames(300);
    EXPECT_FLOAT_EQ(follower->Distance(), stoppedAt);
    EXPECT_FALSE(Named("SpeedLines").GetComponent<engine::ParticleEffect>()->IsPlaying());
    EXPECT_FALSE(dust.IsPlaying());
}

TEST_F(TankTest, EndGateWinsParksTheCameraAndRestoresNormalSpeedMidSlowMotion) {
    Place(R"({"name": "Markers", "children": [
        {"name": "EndPosition", "tag": "EndLevelPosition", "node": {"position": [10, 8, 120]}},
        {"name": "EndLookAt", "tag": "EndLevelLookAt", "node": {"position": [0, 0, 140]}}]})");
    // Markers are found at start; a fresh mover sees them.
    mover->Start();
    Tap();
    Press();  // the second press slows the game
    ASSERT_FLOAT_EQ(TimeScale(), 0.5f);
    Place(R"({"name": "Gate", "tag": "EndLevel", "node": {"position": [0, 1, 30]},
        "components": [{"type": "BoxCollider", "fields": {"isTrigger": true, "size": [20, 4, 1]}}]})");
    // In slow motion a frame covers 70 / 60 / 2 = 0.58 units, so 120 frames give about 70 units of
    // travel even if the game stays slow throughout.
    Frames(120);
    EXPECT_TRUE(GameManager::Instance->levelEnded);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    const engine::SceneNode& camera = Named("Camera").Node();
    EXPECT_EQ(camera.Parent(), nullptr);
    EXPECT_NEAR(glm::distance(camera.Position(), engine::Vec3(10, 8, 120)), 0, 1e-3);
    // The expected direction is EndLookAt minus EndPosition: (0, 0, 140) - (10, 8, 120) = (-10,
    // -8, 20). A dot product above 0.999 allows an error of about 2.5 degrees.
    EXPECT_GT(glm::dot(camera.Forward(), glm::normalize(engine::Vec3(-10, -8, 20))), 0.999f);
    EXPECT_TRUE(follower->follow) << "the tank drives on through the gate";
    EXPECT_FALSE(tank->GetComponent<PlayerTankFire>()->Enabled());
}

// ---- aiming and slow motion

TEST_F(TankTest, OnlyLaterPressesSlowTheGameAndTheWindowLastsTwoRealSeconds) {
    Press();
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);
    // Checking that the message is absent here ties the later match to the second press.
    EXPECT_FALSE(engine::Log::Contains("changed timescale to 0.3"));
    Release();
    Press();
    EXPECT_FLOAT_EQ(TimeScale(), 0.5f);
    EXPECT_TRUE(engine::Log::Contains("changed timescale to 0.3"));
    Frames(59);
    EXPECT_FLOAT_EQ(TimeScale(), 0.5f);
    // Lifting the finger after about one second ends the window early.
    Release();
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f);

    Press();
    // 110 frames are 1.83 s and the 15 after them reach 2.08 s, which brackets the two-second
    // limit. The 59 slow frames before this press do not count: each press opens a full window.
    Frames(110);
    EXPECT_FLOAT_EQ(TimeScale(), 0.5f);
    Frames(15);
    EXPECT_FLOAT_EQ(TimeScale(), 1.0f) << "2 real seconds end the window while the finger is down";
    // Leaving slow motion has to leave the physics step at 0.02 as well as the time scale at 1.
    EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, 0.02f);
}

TEST_F(TankTest, DragTurnsTheTurretWithinFourteenTurnsAndSlidesTheCrosshairInsideItsMarkers) {
    const engine::SceneNode& turret = Named("Turret").Node();
    Press({540, 900});
    // 100 pixels make 10 units, and the yaw of 40 below means 4 degrees a unit. The limit of 14
    // units is therefore 56 degrees.
    world.GetInput().MovePointer({540 + 100, 950});  // 10 turn units
    Frames(1);
    EXPECT_NEAR(Yaw(turret), 40, 1e-3);
    EXPECT_NEAR(Crosshair().Node().Position().y, 950, 1e-3);
    world.GetInput().MovePointer({540 + 600, 950});
    Frames(1);
    EXPECT_NEAR(Yaw(turret), 56, 1e-3) << "clamped at 14 x rotateBy";
    // Going back 20 pixels is 2 units, counted from the limit: (14 - 2) x 4 = 48. Had the
    // overshoot been stored, 58 units would still clamp to 56.
    world.GetInput().MovePointer({540 + 580, 950});
    Frames(1);
    EXPECT_NEAR(Yaw(turret), 48, 1e-3) << "no dead zone on the way back";

    world.GetInput().MovePointer({1040, 1390});
    Frames(1);
    // 1500 lies outside the markers, so this move is dropped whole instead of being clamped to the
    // edge. Coming back to 1200 then places the crosshair exactly there, so the excursion leaves
    // the offset unchanged.
    world.GetInput().MovePointer({1040, 1500});
    Frames(1);
    EXPECT_NEAR(Crosshair().Node().Position().y, 1390, 1e-3) << "stays at its last place inside";
    world.GetInput().MovePointer({1040, 1200});
    Frames(1);
    EXPECT_NEAR(Crosshair().Node().Position().y, 1200, 1e-3);
    Release();

    // A new press elsewhere keeps the crosshair and retakes the offset.
    Press({540, 300});
    EXPECT_NEAR(Crosshair().Node().Position().y, 1200, 1e-3);
    // Only the movement since the press counts: 320 - 300 = 20, added to the kept 1200.
    world.GetInput().MovePointer({540, 320});
    Frames(1);
    EXPECT_NEAR(Crosshair().Node().Position().y, 1220, 1e-3);
}

}  // namespace
}  // namespace Vellicor::testing
