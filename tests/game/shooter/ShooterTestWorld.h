/*
 * Places small JSON scenes, presses the screen and steps frames so that a test can watch the
 * components react. To drive the tank, a test makes the game manager, then the tank, gives the
 * tank's mover its road, and only then runs frames. The lookups go by object name in the one world
 * inherited from the base class, so the scene must be placed before they are called. The input
 * helpers run frames themselves and so move the clock on too.
 */
#pragma once
// A world for the rail shooter's components: a game manager that places no level (its level
// index chosen per test), and a tank rig built from inline JSON like a level's.

#include <gtest/gtest.h>

#include <string>

#include "engine/physics/Physics.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/spline/Spline.h"
#include "engine/tween/Tween.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::testing {

class ShooterTestWorld : public TestWorld {
  protected:
    // Haptics and Analytics are recorded in static state that outlives a world. Without the
    // clearing, a check for exactly one pulse would also count pulses from tests run earlier in
    // the process.
    void SetUp() override {
        TestWorld::SetUp();
        engine::Haptics::Clear();
        engine::Analytics::Clear();
    }

    // A game manager that loads no level; `levelIndex` 0 is the tutorial level.
    GameManager& MakeGameManager(int levelIndex) {
        engine::SceneObject& o =
            Place(R"({"name": "GameManager", "components": [{"type": "Vellicor::GameManager",
            "fields": {"_testLevel": -99, "_levelIndex": )" +
                  std::to_string(levelIndex) + "}}]}");
        return *o.GetComponent<GameManager>();
    }

    // The tank on a straight 400 m spline, with its camera on the turret and a crosshair between
    // two markers at y 600 and 1400 on a plain node (screen pixels, as under an overlay).
    engine::SceneObject& MakeTank(const std::string& extraTankComponents = "") {
        // The extra components are pasted straight after the last entry of the tank's component
        // array, so a non-empty string must begin with a comma, as in , {"type": "X"}. The
        // follower has speed 0 and no spline here; the caller hands over Road() through the mover.
        // Camera and muzzle are children of the turret and turn with it.
        Place(R"({"name": "Level", "children": [
          {"id": "road", "name": "Road", "components": [{"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 400]]}}]},
          {"name": "Hud", "children": [
            {"id": "crosshair", "name": "Crosshair", "node": {"position": [540, 900, 0]}},
            {"id": "top", "name": "CrosshairTop", "node": {"position": [540, 1400, 0]}},
            {"id": "bottom", "name": "CrosshairBottom", "node": {"position": [540, 600, 0]}}]},
          {"id": "tank", "name": "Tank", "tag": "Player", "layer": "Player",
          "components": [
            {"type": "RigidBody", "fields": {"isKinematic": true, "useGravity": false}},
            {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [3, 2, 6], "center": [0, 1.2, 0]}},
            {"type": "SplineFollower", "fields": {"followSpeed": 0}},
            {"type": "Vellicor::BezierMover", "fields": {"_follower": {"ref": "tank"}, "_cameraTransform": {"ref": "camera"},
               "_crossHair": {"ref": "crosshair"}, "_rotateWheels": {"ref": "tank"}, "_speedLines": {"ref": "lines"},
               "_trackDust": [{"ref": "dust"}]}},
            {"type": "Vellicor::TankTurretMovement", "fields": {"_turretTransform": {"ref": "turret"}, "rotateBy": 4,
               "_crosshair": {"ref": "crosshair"}, "_crosshairTop": {"ref": "top"}, "_crosshairBottom": {"ref": "bottom"}}},
            {"type": "Vellicor::PlayerTankFire", "fields": {"_bulletSpawnPosition": {"ref": "muzzle"}, "newCrosshair": {"ref": "crosshair"},
               "_dontShootLayer": 4}},
            {"type": "Vellicor::TankDamage"},
            {"type": "RotateWheels"})" +
              extraTankComponents + R"(],
          "children": [
            {"id": "turret", "name": "Turret", "node": {"position": [0, 2, 0]}, "children": [
              {"id": "camera", "name": "Camera", "tag": "MainCamera", "node": {"position": [0, 4, -10], "rotation": [10, 0, 0]},
               "components": [{"type": "Camera"}]},
              {"id": "muzzle", "name": "Muzzle", "node": {"position": [0, 0.3, 4.5]}}]},
            {"id": "lines", "name": "SpeedLines", "components": [{"type": "ParticleEffect", "fields": {"playOnAwake": false}}]},
            {"id": "dust", "name": "Dust", "components": [{"type": "ParticleEffect", "fields": {"playOnAwake": false}}]}]}]})");
        // Place was given the whole level, so the tank is looked up by name inside it.
        return Named("Tank");
    }

    engine::SceneObject& Crosshair() { return Named("Crosshair"); }
    engine::Spline& Road() { return *Named("Road").GetComponent<engine::Spline>(); }

    double GameTime() { return world.GetClock().time; }
    float TimeScale() { return world.GetClock().timeScale; }

    // The pointer stays down after the one frame run here, so a test can hold it by running more
    // frames before Release. The default point is where the crosshair starts.
    void Press(engine::Vec2 at = {540, 900}) {
        world.GetInput().PressPointer(at);
        Frames(1);
    }
    void Release() {
        world.GetInput().ReleasePointer();
        Frames(1);
    }
    // Press and release fall in separate frames, so a tap costs two frames in any timing count.
    void Tap() {
        Press();
        Release();
    }
};

}  // namespace Vellicor::testing
