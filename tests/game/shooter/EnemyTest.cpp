// Enemy vehicles: health and destruction, pursuit cars and their turrets, helicopters and rockets.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/render/Render.h"
#include "game/common/CameraExtensions.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyCopFollow.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/EnemyHealthSlider.h"
#include "game/shooter/HelicopterMovement.h"
#include "game/shooter/RocketScript.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/TurretBullet.h"
#include "game/shooter/TurretScript.h"
#include "tests/game/shooter/ShooterTestWorld.h"

namespace Vellicor::testing {
namespace {

// Gives each test a tank on the road and a shared health bar. The tank waits until a test calls
// Tap, so a test that needs it to drive must do so itself.
class EnemyTest : public ShooterTestWorld {
  protected:
    // The base set-up comes first because the rest places objects in its world. The closing frame
    // lets the tank and the bar start before a test adds enemies.
    void SetUp() override {
        ShooterTestWorld::SetUp();
        MakeGameManager(1);
        // The bar object refers to itself: the slider and the component that drives it are on the
        // same object.
        Place(
            R"({"id": "bar", "name": "EnemyBar", "components": [{"type": "Slider"}, {"type": "EnemyHealthSlider",
                  "fields": {"_enemySlider": {"ref": "bar"}}}]})");
        tank = &MakeTank();
        tank->GetComponent<BezierMover>()->setSpline(&Road());
        Frames(1);
    }
    engine::Slider& Bar() { return *Named("EnemyBar").GetComponent<engine::Slider>(); }
    TankDamage& TankHealth() { return *tank->GetComponent<TankDamage>(); }

    // A car with a wheel on a body of its own; `extra` adds fields to its EnemyHealth.
    EnemyHealth& MakeCar(const std::string& health, const std::string& extra = "",
                         engine::Vec3 at = {4, 0.5f, 60}) {
        // health goes in as text and extra straight after it, so extra has to begin with a comma,
        // as in , "_name": 1. The wheel has a body of its own, which makes it a piece that can
        // come loose.
        engine::SceneObject& car =
            Place(R"({"name": "Car", "tag": "Enemy", "layer": "Enemy", "node": {"position": [)" +
                  std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z) +
                  R"(]}, "components": [
            {"type": "RigidBody", "fields": {"isKinematic": true, "useGravity": false}},
            {"type": "BoxCollider", "fields": {"size": [2, 1.4, 4.4]}},
            {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": )" +
                  health + extra + R"(}}],
          "children": [{"name": "Wheel", "node": {"position": [1, -0.4, 1.4]}, "components": [
            {"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "SphereCollider", "fields": {"radius": 0.4}}]}]})");
        // The car must have started before it is hit, since tests call takeDamage straight after
        // this returns.
        Frames(1);
        return *car.GetComponent<EnemyHealth>();
    }
    engine::SceneObject* tank = nullptr;
};

// A vehicle's full health and the bar's value after each shell of 100. The length of the list is
// also the number of shells needed.
struct ShellCase {
    const char* name;
    float maxHealth;
    std::vector<float> barAfterEachShell;  // the last entry is the shell that destroys
};
void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.name;
}

class EnemyShellTest : public EnemyTest, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(EnemyShellTest, ShellsTakeAHundredEachAndTheBarFollowsTheVehicleHitLast) {
    const ShellCase& c = GetParam();
    EnemyHealth& car = MakeCar(std::to_string(c.maxHealth));
    // The bar starts full, before anything has been hit.
    EXPECT_FLOAT_EQ(Bar().Value(), 1);
    for (size_t i = 0; i < c.barAfterEachShell.size(); ++i) {
        // Checked before each shell and once after the last, so the car must die on exactly the
        // last one, neither sooner nor later.
        EXPECT_FALSE(car.isDestroyed) << "before shell " << i + 1;
        car.takeDamage(100, car.Node().Position());
        EXPECT_NEAR(Bar().Value(), c.barAfterEachShell[i], 1e-5) << "after shell " << i + 1;
    }
    EXPECT_TRUE(car.isDestroyed);
}

// For 250 the bar goes 150 / 250 = 0.6, then 50 / 250 = 0.2, then 0 instead of a negative share
// for -50. For 200 the second shell leaves exactly 0, which already counts as destroyed.
INSTANTIATE_TEST_SUITE_P(Health, EnemyShellTest,
                         ::testing::Values(ShellCase{"OneShellForAHundred", 100, {0}},
                                           ShellCase{"ThreeShellsForTwoFifty", 250, {0.6f, 0.2f, 0}},
                                           ShellCase{"ExactlyZeroDestroys", 200, {0.5f, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnemyTest, AHiddenSharedBarAppearsWhenAVehicleIsFirstHit) {
    // As the game scene holds it: the component on a live holder, the bar itself hidden.
    Bar().Object().SetActive(false);
    // The component sits on an active parent and the slider on an inactive child: a hidden object
    // could not be relied on to show itself.
    Place(
        R"({"name": "Holder", "components": [{"type": "EnemyHealthSlider", "fields": {"_enemySlider": {"ref": "hidden"}}}],
              "children": [{"id": "hidden", "name": "HiddenBar", "active": false, "components": [{"type": "Slider"}]}]})");
    engine::Slider& bar = *Named("HiddenBar").GetComponent<engine::Slider>();
    EnemyHealth& car = MakeCar("300");
    EXPECT_FALSE(bar.Object().ActiveSelf()) << "nothing hit yet";
    car.takeDamage(100, car.Node().Position());
    EXPECT_TRUE(bar.Object().ActiveSelf());
    // (300 - 100) / 300, so the bar shows the right value as soon as it appears.
    EXPECT_NEAR(bar.Value(), 2.0f / 3.0f, 1e-5);
}

TEST_F(EnemyTest, DestructionThrowsTheWheelAwayKeepsTheRootAsTheImpulseBodyAndPaysOnce) {
    EnemyHealth& car = MakeCar("100");
    // The two pieces are the car's own root body and the wheel's.
    ASSERT_EQ(car.Pieces().size(), 2u);
    // The hit point lies one unit behind the car, so the blast pushes towards +z; the velocity
    // check at the end relies on that direction.
    car.takeDamage(100, car.Node().Position() + engine::Vec3(0, 0, -1));
    ASSERT_TRUE(car.isDestroyed);
    // One haptic pulse stands for one destruction; a second would mean that it ran twice.
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::SoftImpact), 1u);
    engine::RigidBody* root = car.Object().GetComponent<engine::RigidBody>();
    // The root stays the body that takes impulses and stops being kinematic so that it can, while
    // its box is switched off and no longer collides.
    EXPECT_EQ(car.EnemyRigidBody(), root);
    EXPECT_FALSE(root->IsKinematic());
    EXPECT_FALSE(car.Object().GetComponent<engine::BoxCollider>()->Enabled());
    engine::SceneObject& wheel = Named("Wheel");
    EXPECT_EQ(wheel.Node().Parent(), nullptr) << "loose parts leave the car";
    EXPECT_FALSE(wheel.GetComponent<engine::RigidBody>()->IsKinematic());
    Frames(1);
    EXPECT_GT(wheel.GetComponent<engine::RigidBody>()->Velocity().z, 1) << "blown away from the hit point";
}

// Nothing lies beside the road to stop a thrown piece: once it has fallen far below where its
// vehicle was destroyed it is out of sight for good and leaves the physics world. The root,
// which does not fall, stays.
TEST_F(EnemyTest, APieceThatFallsFarBelowTheWreckIsSwitchedOff) {
    EnemyHealth& car = MakeCar("100");
    const float destroyedAt = car.Node().Position().y;
    car.takeDamage(100, car.Node().Position() + engine::Vec3(0, 0, -1));
    engine::SceneObject& wheel = Named("Wheel");
    const float limit = destroyedAt - EnemyHealth::kPieceFallDepth;
    // Records the last height seen while the wheel was still active, to show that it was not
    // switched off too early.
    float lowestActive = destroyedAt;
    // 400 frames are more than six seconds of falling; the cap stops the test from hanging if the
    // wheel never goes.
    for (int i = 0; i < 400 && wheel.ActiveSelf(); ++i) {
        Frames(1);
        if (wheel.ActiveSelf()) lowestActive = wheel.Node().Position().y;
    }
    ASSERT_FALSE(wheel.ActiveSelf()) << "still falling at " << wheel.Node().Position().y;
    EXPECT_GE(lowestActive, limit) << "kept while above the limit";
    EXPECT_LT(wheel.Node().Position().y, limit) << "switched off once below it";
    // The wheel's body must have left the physics world too, not merely stopped being drawn.
    EXPECT_EQ(engine::PhysicsWorld::Current().BodyCount(), 2) << "the tank and the car's root are left";
    EXPECT_TRUE(car.Object().ActiveSelf());
}

// The wreck leaves the car's root behind with nothing to collide with; the root, and the smoke
// on it, stay where the car died instead of flying on at the car's speed.
TEST_F(EnemyTest, AWreckedCarsEmptiedRootStaysWhereTheCarDied) {
    // Unlike MakeCar, this car has a separate wreck model with its own body, which replaces the
    // standard model on destruction. The smoke stays a child of the root and so shows whether the
    // root drifts.
    engine::SceneObject& car = Place(
        R"({"id": "car", "name": "Car", "tag": "Enemy", "node": {"position": [4, 0.5, 60]}, "components": [
        {"type": "RigidBody", "fields": {"isKinematic": true, "useGravity": false}},
        {"type": "BoxCollider", "fields": {"size": [2, 1.4, 4.4]}},
        {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 100, "_damagedModel": {"ref": "wreck"},
          "_standardModel": {"ref": "model"}, "_smokeEffect": {"ref": "smoke"}}}],
      "children": [{"id": "model", "name": "Model"},
        {"id": "wreck", "name": "Wreck", "active": false, "components": [
          {"type": "RigidBody"}, {"type": "BoxCollider", "fields": {"size": [2, 1, 4]}}]},
        {"id": "smoke", "name": "Smoke"}]})");
    Frames(1);
    for (int i = 0; i < 5; ++i) {  // driving: the kinematic root gets the speed of its moves
        // One unit a frame is 60 units a second. If the root kept that speed when it died, it
        // would be 60 units away after the 60 frames below.
        car.Node().SetPosition(car.Node().Position() + engine::Vec3(0, 0, 1));
        Frames(1);
    }
    // Hitting the car at its own centre gives the blast no obvious direction, yet the wreck must
    // still be thrown clear of the root.
    car.GetComponent<EnemyHealth>()->takeDamage(100, car.Node().Position());
    const engine::Vec3 diedAt = car.Node().Position();
    Frames(60);
    EXPECT_LT(glm::distance(car.Node().Position(), diedAt), 0.01f);
    EXPECT_LT(glm::distance(Named("Smoke").Node().Position(), diedAt), 0.01f);
    EXPECT_GT(glm::distance(Named("Wreck").Node().Position(), diedAt), 0.5f) << "the wreck itself is thrown";
}

TEST_F(EnemyTest, AWreckIsNotDestroyedAgainByLaterShellsOrRams) {
    // Without a box collider nothing stops later shells from reaching the wreck.
    engine::SceneObject& car =
        Place(R"({"name": "Van", "tag": "Enemy", "node": {"position": [5, 0, 80]}, "components": [
        {"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "SphereCollider"},
        {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 100}}]})");
    Frames(1);
    EnemyHealth& health = *car.GetComponent<EnemyHealth>();
    health.takeDamage(100, car.Node().Position());
    ASSERT_TRUE(health.isDestroyed);
    // Both calls must be ignored. If they counted, health would go from 0 to -100 and on to -1099,
    // and there would be more than one pulse.
    health.takeDamage(100, car.Node().Position());
    health.takeDamage(999, car.Node().Position());
    EXPECT_EQ(engine::Haptics::Count(engine::HapticType::SoftImpact), 1u) << "one destruction";
    EXPECT_FLOAT_EQ(health.CurrentHealth(), 0);
}

// A car whose body and wreck are meshes sharing one material with a second car.
TEST_F(EnemyTest, AHitFlashesTheHitCarsMeshesOnceAndFadesBackWithoutTouchingTheSharedMaterial) {
    // Health 200 allows one hit that the car survives and one that destroys it, so the body's
    // flash and the wreck's can be checked apart.
    engine::SceneObject& car =
        Place(R"({"id": "car", "name": "Car", "tag": "Enemy", "node": {"position": [4, 0.5, 60]},
      "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "BoxCollider"},
        {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 200, "_standardModel": {"ref": "body"},
           "_damagedModel": {"ref": "wreck"}}}],
      "children": [
        {"id": "body", "name": "Body", "components": [{"type": "MeshRenderer", "fields": {"mesh": "Cube",
           "materials": [{"asset": "Materials/Shooter/CarRed"}]}}]},
        {"id": "wreck", "name": "Wreck", "active": false, "components": [{"type": "RigidBody"},
          {"type": "MeshRenderer", "fields": {"mesh": "Cube", "materials": [{"asset": "Materials/Shooter/CarRed"}]}}]}]})");
    // A bystander with the same material: if a flash changed the material instead of the renderer,
    // this object would change colour too.
    engine::SceneObject& other = Place(R"({"name": "Other", "components": [{"type": "MeshRenderer",
      "fields": {"mesh": "Cube", "materials": [{"asset": "Materials/Shooter/CarRed"}]}}]})");
    Frames(1);
    EnemyHealth& health = *car.GetComponent<EnemyHealth>();
    engine::MeshRenderer& body = *Named("Body").GetComponent<engine::MeshRenderer>();
    engine::MeshRenderer& wreck = *Named("Wreck").GetComponent<engine::MeshRenderer>();
    // Both the material and its colour are kept, to show later that it is still the same object
    // and still has the same colour.
    const auto material = body.GetSharedMaterial();
    const engine::Color red = material->GetColor();
    engine::TweenManager& tweens = engine::TweenManager::Of(world);
    // Flashes are counted as a difference, because other tweens may already be running in the
    // world.
    const int before = tweens.ActiveCount();

    health.takeDamage(100, car.Node().Position());
    EXPECT_FLOAT_EQ(body.flash, 1);
    EXPECT_EQ(tweens.ActiveCount(), before + 1) << "one flash on the one drawn mesh";
    EXPECT_EQ(wreck.flash, 0) << "the hidden wreck is not flashed by a hit the car survives";
    // 0.1 s in, the flash must be partly faded, neither full nor gone; after another 0.2 s it must
    // be over.
    StepSeconds(0.1);
    const float halfway = body.flash;
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    StepSeconds(0.2);
    EXPECT_EQ(body.flash, 0) << "the flash ends exactly at the car's own colour";
    EXPECT_EQ(tweens.ActiveCount(), before);

    // The fatal shell flashes the wreck that replaces the car, again as one flash.
    health.takeDamage(100, car.Node().Position());
    ASSERT_TRUE(health.isDestroyed);
    EXPECT_FLOAT_EQ(wreck.flash, 1);
    health.takeDamage(100, car.Node().Position());  // on the wreck: nothing more
    StepSeconds(0.3);
    EXPECT_EQ(wreck.flash, 0);
    // Back to the starting count, so the extra shell on the wreck left no tween running.
    EXPECT_EQ(tweens.ActiveCount(), before);
    EXPECT_EQ(material->GetColor(), red) << "the shared material never changes";
    EXPECT_EQ(body.GetSharedMaterial(), material) << "no per-car copy was made";
    EXPECT_EQ(other.GetComponent<engine::MeshRenderer>()->flash, 0);
}

TEST_F(EnemyTest, AWreckShakesTheCameraHarderThanAHitAndThatShakeIsNotCutShort) {
    engine::Camera* camera = engine::Camera::Main(world);  // the tank's, as the level sets it
    ASSERT_NE(camera, nullptr);
    GameManager::Instance.Get()->mainCam = camera;
    // The camera may already be turned, so the shake is measured from this angle, not from zero.
    const float rest = Yaw(camera->Node());
    EnemyHealth& car = MakeCar("200");
    car.takeDamage(100, car.Node().Position());
    EXPECT_FALSE(CameraExtensions::ShakeTween()) << "a hit the car survives leaves the shake to the shell";
    car.takeDamage(100, car.Node().Position());
    ASSERT_TRUE(car.isDestroyed);
    EXPECT_TRUE(CameraExtensions::ShakeTween());
    // Measured with no frame in between: the shake starts at its full angle in the moment of
    // destruction.
    EXPECT_NEAR(Yaw(camera->Node()) - rest, EnemyHealth::kWreckShake, 1e-3f);
    // A weaker shake of 5 must neither replace nor add to the running one, so the angle stays at
    // the wreck's.
    CameraExtensions::Shake(*camera, {0, 1, 0}, 5);  // the shell's, right after
    EXPECT_NEAR(Yaw(camera->Node()) - rest, EnemyHealth::kWreckShake, 1e-3f);
    // After 0.2 s the shake is over and the camera is back at its starting angle, without a
    // lasting turn.
    StepSeconds(0.2);
    EXPECT_NEAR(Yaw(camera->Node()), rest, 1e-3f);
    EXPECT_FALSE(CameraExtensions::ShakeTween());
}

TEST_F(EnemyTest, AHitDuringAFlashRestartsItRatherThanStackingASecond) {
    EnemyHealth& car = MakeCar("1000");
    // MakeCar builds a car with no meshes, so one renderer is added here to have something to
    // flash. It goes on before the first hit.
    engine::MeshRenderer& wheel = Named("Wheel").AddComponent<engine::MeshRenderer>();
    wheel.mesh = "Cube";
    Frames(1);
    engine::TweenManager& tweens = engine::TweenManager::Of(world);
    const int before = tweens.ActiveCount();
    car.takeDamage(100, car.Node().Position());
    // 0.15 s is midway through the flash, so the second hit meets one that is still running.
    StepSeconds(0.15);
    car.takeDamage(100, car.Node().Position());
    EXPECT_FLOAT_EQ(wheel.flash, 1);
    // Still one tween over the baseline: the old fade was replaced. If both ran, they would set
    // the same value against each other.
    EXPECT_EQ(tweens.ActiveCount(), before + 1);
    // Counted from the second hit, so the restarted flash also ends at exactly 0.
    StepSeconds(0.25);
    EXPECT_EQ(wheel.flash, 0);
}

TEST_F(EnemyTest, RammingDestroysTheCarPushesItAwayAndCostsTheTankItsCollisionDamage) {
    // On the tank's path at x 0 with 999 health, so no ordinary shell damage could explain its
    // destruction; only the ram does.
    EnemyHealth& car = MakeCar("999", "", {0, 0.8f, 20});
    Frames(2);  // the tank's start step has passed; a hit in that frame is ignored
    Tap();
    Frames(40);
    EXPECT_TRUE(car.isDestroyed);
    // The tank starts at 100 and loses 10 once, although it may touch the car for several frames.
    EXPECT_FLOAT_EQ(TankHealth().CurrentHealth(), 90);
    EXPECT_TRUE(engine::Log::Contains("Adding force for collision"));
    EXPECT_GT(car.Object().GetComponent<engine::RigidBody>()->Velocity().z, 0) << "pushed away from the tank";
}

// ---- pursuit cars

class CopTest : public EnemyTest {
  protected:
    // Builds a straight lane of 300 units at the given x and a car that follows it at 90, faster
    // than the tank's 70. The gun object is in the tree either way; withTurret only decides
    // whether the car's components refer to it.
    engine::SceneObject& MakeCop(float x, float z, bool withTurret) {
        // Begins with a comma because it follows _MaxHealth. In EnemyCopFollow the same reference
        // is the only field, so there it is written without one.
        std::string turret = withTurret ? R"(, "_turretScript": {"ref": "turret"})" : "";
        engine::SceneObject& cop =
            Place(R"({"name": "Cop", "children": [
            {"id": "lane", "name": "Lane", "components": [{"type": "Spline", "fields": {"points": [[)" +
                  std::to_string(x) + ", 0, " + std::to_string(z) + "], [" + std::to_string(x) + ", 0, " +
                  std::to_string(z + 300) + R"(]]}}]},
            {"id": "car", "name": "CopCar", "tag": "Enemy", "components": [
              {"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "BoxCollider"},
              {"type": "SplineFollower", "fields": {"spline": {"ref": "lane"}, "followSpeed": 90}},
              {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 100)" +
                  turret + R"(}},
              {"type": "Vellicor::EnemyCopFollow", "fields": {)" +
                  (withTurret ? std::string(R"("_turretScript": {"ref": "turret"})") : "") +
                  R"(}}],
             "children": [{"id": "base", "name": "TurretBase", "node": {"position": [0, 1, 0]}, "children": [
               {"id": "turret", "name": "Gun", "components": [{"type": "Vellicor::TurretScript", "fields": {
                  "_fireParticles": {"ref": "flash"}, "_bullet": null, "_fireInterval": 0.5, "_turretBase": {"ref": "base"}}}],
                "children": [{"id": "flash", "name": "Flash", "node": {"position": [0, 0, -1]},
                              "components": [{"type": "ParticleEffect", "fields": {"playOnAwake": false}}]}]}]}]}]})");
        return *cop.Node().Child(1)->Object().Node().Object().GetWorld().FindByName("CopCar");
    }
};

TEST_F(CopTest, ACarFarToTheSideStartsItsChaseInItsFirstFrameAndSettlesToTheTanksSpeed) {
    // x 30 is far enough to the side to start the chase at once; the other cop tests use x 4,
    // where distance along the road decides.
    engine::SceneObject& car = MakeCop(30, 0, true);
    Frames(1);
    EnemyCopFollow& cop = *car.GetComponent<EnemyCopFollow>();
    EXPECT_TRUE(cop.ChaseStarted());
    // 70 frames are about 1.17 s, enough for the 0.8 s turn and for the speed to come down from 90
    // to 70.
    Frames(70);
    EXPECT_FLOAT_EQ(cop.FollowSpeed(), 70);
    // The new speed must also reach the follower that moves the car, not just the chase
    // component's own value.
    EXPECT_FLOAT_EQ(car.GetComponent<engine::SplineFollower>()->followSpeed, 70);
    EXPECT_TRUE(Named("Gun").GetComponent<TurretScript>()->IsReadyToFire())
        << "turned within 0.8 s, then firing";
}

TEST_F(CopTest, WithoutATurretTheCarStillSlowsExactlyOnce) {
    engine::SceneObject& car = MakeCop(4, 0, false);
    Tap();
    EnemyCopFollow& cop = *car.GetComponent<EnemyCopFollow>();
    // The chase has not begun, so the car still has its own speed.
    EXPECT_FLOAT_EQ(cop.FollowSpeed(), 90);
    Frames(100);  // 90 against 70: 25 clear after 1.25 s
    EXPECT_TRUE(cop.ChaseStarted());
    Frames(70);
    EXPECT_FLOAT_EQ(cop.FollowSpeed(), 70);
    // A second speed match would start another tween; the same count 30 frames later shows that
    // none did.
    const int tweens = engine::TweenManager::Of(world).ActiveCount();
    Frames(30);
    EXPECT_EQ(engine::TweenManager::Of(world).ActiveCount(), tweens) << "no second speed match";
}

TEST_F(CopTest, ADestroyedCarStartsNoChaseAndItsTurretNeverFires) {
    engine::SceneObject& car = MakeCop(4, 0, true);
    Frames(1);
    // Destroyed before any chase could begin, so the checks below concern a start that must never
    // happen rather than one that is cut short.
    car.GetComponent<EnemyHealth>()->takeDamage(100, car.Node().Position());
    ASSERT_TRUE(car.GetComponent<EnemyHealth>()->isDestroyed);
    // The wreck lies 40 units ahead of the waiting tank, well past the chase distance.
    car.Node().SetPosition({4, 0, 40});
    // Two seconds, much longer than the 0.8 s turn, so a turret that had wrongly begun would be
    // ready by now.
    Frames(120);
    EXPECT_FALSE(car.GetComponent<EnemyCopFollow>()->ChaseStarted());
    EXPECT_FALSE(Named("Gun").GetComponent<TurretScript>()->IsReadyToFire());
}

// The chase starts in the first frame (the car is far to the side) and the turret turns for
// 0.8 s; the car is stopped mid-turn, by its destruction or by the end of its road. The turn
// ending later must not make the turret ready: it would fire from the wreck or the parked car.
struct StopCase {
    const char* name;
    std::function<void(engine::SceneObject& car)> stop;
};
// Prints the case's name, since the stored function has no readable form.
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}
// Each case runs the same test with its own way of stopping the car, so a new way needs only
// another StopCase.
class CopStopTest : public CopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CopStopTest, ATurretStoppedMidTurnNeverBecomesReady) {
    engine::SceneObject& car = MakeCop(30, 0, true);
    Frames(1);
    ASSERT_TRUE(car.GetComponent<EnemyCopFollow>()->ChaseStarted());
    TurretScript& turret = *Named("Gun").GetComponent<TurretScript>();
    // 12 frames are 0.2 s of the 0.8 s turn. The assertion that follows makes sure that the stop
    // really comes in the middle of it.
    Frames(12);
    ASSERT_TRUE(turret.IsTurning());
    GetParam().stop(car);
    // 1.5 s cover the remaining 0.6 s of the turn and more than one fire interval of 0.5 s, so a
    // turret that became ready would have fired.
    Frames(90);
    EXPECT_FALSE(turret.IsTurning());
    EXPECT_FALSE(turret.IsReadyToFire());
    EXPECT_FALSE(Named("Flash").GetComponent<engine::ParticleEffect>()->IsPlaying()) << "no shot";
}

INSTANTIATE_TEST_SUITE_P(
    Cops, CopStopTest,
    ::testing::Values(StopCase{"destroyed",
                               [](engine::SceneObject& car) {
                                   car.GetComponent<EnemyHealth>()->takeDamage(100, car.Node().Position());
                               }},
                      StopCase{"road_end",
                               [](engine::SceneObject& car) {
                                   auto* follower = car.GetComponent<engine::SplineFollower>();
                                   // Jumps to the full length of the lane, so the car reaches its
                                   // end without driving the 300 units. Reacting to that is left
                                   // to the frames that follow.
                                   follower->SetDistance(follower->GetSpline()->Length());
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnemyTest, BulletsHitTheTankForFiveAndDisappear) {
    engine::SceneObject& bullet =
        Place(R"({"name": "Bullet", "node": {"position": [0, 1.2, 30]}, "components": [
        {"type": "RigidBody", "fields": {"useGravity": false}}, {"type": "SphereCollider", "fields": {"isTrigger": true, "radius": 0.2}},
        {"type": "Vellicor::TurretBullet", "fields": {"_hitEffect": {"asset": "Templates/Shooter/BulletSparks"}}}]})");
    Frames(2);
    // Set after two frames, once the body is in the world. At 100 units a second the bullet covers
    // the 27 units to the tank's front in under 0.3 s, well within the 30 frames.
    bullet.GetComponent<engine::RigidBody>()->SetVelocity({0, 0, -100});
    Frames(30);
    // 100 - 5: one bullet counts once, though its path goes on through the tank's box.
    EXPECT_FLOAT_EQ(TankHealth().CurrentHealth(), 95);
    EXPECT_EQ(world.FindByName("Bullet", true), nullptr);
    // Sparks where it struck the front of the tank's box (z 3), outside it by at most the 2 units
    // the bullet flies in a physics step; gone again before a second is out.
    engine::SceneObject* sparks = world.FindByName("BulletSparks", true);
    ASSERT_NE(sparks, nullptr);
    EXPECT_GE(sparks->Node().Position().z, 3.0f - 0.2f);
    EXPECT_LE(sparks->Node().Position().z, 3.0f + 2.0f);
    EXPECT_GT(sparks->GetComponentsInChildren<engine::ParticleEffect>()[0]->ParticleCount(), 0);
    StepSeconds(1);
    EXPECT_EQ(world.FindByName("BulletSparks", true), nullptr);
}

// ---- helicopters

struct LaneCase {
    const char* name;
    std::vector<float> options;
    float current;
    std::vector<float> allowed;
};
void PrintTo(const LaneCase& c, std::ostream* os) {
    *os << c.name;
}

// ChooseLane is static and needs only the random generator, so these cases run without a world.
class LaneChoiceTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneChoiceTest, NeverPicksTheCurrentLaneWhenAnotherExists) {
    const LaneCase& c = GetParam();
    // One draw proves little, since a wrong choice could miss the current lane by luck; 200 seeds
    // make that very unlikely and can be repeated exactly.
    for (int seed = 1; seed <= 200; ++seed) {
        engine::Random::Seed(seed);
        const float lane = HelicopterMovement::ChooseLane(c.options, c.current);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), lane), c.allowed.end())
            << "seed " << seed << " gave " << lane;
    }
}

// The edge cases are a fourth option, 9, that is never used; three equal lanes, where drawing
// again until the lane differs would never end; and a list of two, too short to choose from, which
// keeps lane 1.
INSTANTIATE_TEST_SUITE_P(Helicopter, LaneChoiceTest,
                         ::testing::Values(LaneCase{"FromTheMiddle", {-4, 0, 4}, 0, {-4, 4}},
                                           LaneCase{"FromTheLeft", {-4, 0, 4}, -4, {0, 4}},
                                           LaneCase{"FromTheRight", {-4, 0, 4}, 4, {-4, 0}},
                                           LaneCase{"OnlyTheFirstThreeCount", {-4, 0, 4, 9}, 0, {-4, 4}},
                                           LaneCase{"AllTheSameStaysWithoutHanging", {2, 2, 2}, 2, {2}},
                                           LaneCase{"TooFewOptionsStay", {1, 2}, 1, {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

class HelicopterTest : public EnemyTest {
  protected:
    // height sets both ends of the flight path and so decides whether the helicopter attacks: 15
    // is within attack height, 30 above it. The path starts 60 units down the road, and the wind
    // effect starts inactive so that its switching on can be seen.
    engine::SceneObject& MakeHelicopter(float height) {
        Place(R"({"name": "Heli", "children": [
            {"id": "path", "name": "Path", "components": [{"type": "Spline", "fields": {"points": [[0, )" +
              std::to_string(height) + R"(, 60], [0, )" + std::to_string(height) + R"(, 400]]}}]},
            {"id": "heli", "name": "Helicopter", "tag": "Helicopter", "components": [
              {"type": "RigidBody", "fields": {"isKinematic": true}}, {"type": "BoxCollider", "fields": {"size": [3, 2, 6]}},
              {"type": "SplineFollower", "fields": {"spline": {"ref": "path"}, "followSpeed": 40}},
              {"type": "Vellicor::EnemyHealth", "fields": {"_MaxHealth": 100}},
              {"type": "Vellicor::HelicopterMovement", "fields": {"_rocketPosition1": {"ref": "slot1"},
                 "_rocketPosition2": {"ref": "slot2"}, "_rocketTemplate": {"asset": "Templates/Shooter/Rocket"},
                 "_helicopterChildren": [{"ref": "body"}], "_windEffect": {"ref": "wind"}}}],
             "children": [
               {"id": "body", "name": "Body", "node": {"rotation": [27, 180, 0]}},
               {"id": "slot1", "name": "Slot1", "node": {"position": [-1.5, -1, 0]}},
               {"id": "slot2", "name": "Slot2", "node": {"position": [1.5, -1, 0]}},
               {"id": "wind", "name": "Downwash", "active": false}]}]})");
        // Place returns the outer object that also holds the path; the components that the tests
        // need are on its child.
        return Named("Helicopter");
    }
};

TEST_F(HelicopterTest, AtAttackHeightItLaunchesAfterASecondAlternatingSlotsAndChangesLaneTwoSecondsLater) {
    engine::SceneObject& heli = MakeHelicopter(15);
    HelicopterMovement& h = *heli.GetComponent<HelicopterMovement>();
    Frames(1);
    EXPECT_TRUE(Named("Downwash").ActiveSelf());
    // 59 frames so far, one short of the second, so nothing has been launched. Two more make 61
    // and the first rocket must be there.
    Frames(58);
    EXPECT_EQ(h.LastRocket(), nullptr);
    Frames(2);
    engine::SceneObject* first = h.LastRocket();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Node().Parent(), &tank->Node()) << "the rocket rides with the tank";
    // The flag names the slot for the next launch, so it flips as soon as the first rocket leaves.
    EXPECT_TRUE(h.FiresRightNext());
    EXPECT_FLOAT_EQ(h.MoveTo(), 0);
    // 61 + 122 = 183 frames, just past two seconds after the launch. Until then the target lane is
    // still 0.
    Frames(122);
    EXPECT_NE(h.MoveTo(), 0) << "the first lane change goes to -4 or 4";
    EXPECT_NEAR(std::abs(h.MoveTo()), 4, 1e-6);
    // The path follower began at 40, so here the helicopter has sped up to the tank's pace.
    EXPECT_FLOAT_EQ(h.FollowSpeed(), 70) << "matched to the tank";
    Frames(30);
    // A different rocket from the kept pointer means a second launch, and the flag has flipped
    // back.
    EXPECT_NE(h.LastRocket(), first);
    EXPECT_FALSE(h.FiresRightNext()) << "second launch from the second slot";
}

TEST_F(HelicopterTest, AboveAttackHeightItNeitherLaunchesNorStirsTheRoad) {
    MakeHelicopter(30);
    // More than three seconds, long enough for at least one launch at attack height.
    Frames(200);
    EXPECT_EQ(Named("Helicopter").GetComponent<HelicopterMovement>()->LastRocket(), nullptr);
    EXPECT_FALSE(Named("Downwash").ActiveSelf());
}

TEST_F(HelicopterTest, DestroyedDuringTheLaunchDelayItLaunchesNothing) {
    engine::SceneObject& heli = MakeHelicopter(15);
    // Half of the one second launch delay, so the launch is already pending when the helicopter is
    // destroyed.
    Frames(30);
    heli.GetComponent<EnemyHealth>()->takeDamage(100, heli.Node().Position());
    EXPECT_FALSE(heli.GetComponent<HelicopterMovement>()->CanShoot());
    // Two more seconds take it well past the moment when the pending launch would have come.
    Frames(120);
    EXPECT_EQ(heli.GetComponent<HelicopterMovement>()->LastRocket(), nullptr);
}

TEST_F(HelicopterTest, ARocketReachesTheMovingTankInTwoSecondsForTwentyDamage) {
    engine::SceneObject& heli = MakeHelicopter(15);
    // Starts the tank, so the rocket has to hit a moving target.
    Tap();
    Frames(60);
    engine::SceneObject* rocket = heli.GetComponent<HelicopterMovement>()->LastRocket();
    ASSERT_NE(rocket, nullptr);
    // The rocket is a child of the tank, so its local position is its offset from the tank and the
    // length is the distance still to fly, whatever the tank does.
    const float start = glm::length(rocket->Node().LocalPosition());
    EXPECT_GT(start, 20);
    // 60 of the flight's 120 frames, so half the distance should be left; the tolerance allows for
    // the frame in which the launch fell.
    Frames(60);
    EXPECT_NEAR(glm::length(rocket->Node().LocalPosition()), start / 2, 1.5f)
        << "halfway after one second, however far the tank drove";
    // Brings the flight to 122 frames, just past its two seconds, so the hit has happened: 100 -
    // 20 = 80, and the rocket is gone.
    Frames(62);
    EXPECT_FLOAT_EQ(TankHealth().CurrentHealth(), 80);
    EXPECT_EQ(world.FindByName("Rocket", true), nullptr);
}

}  // namespace
}  // namespace Vellicor::testing
