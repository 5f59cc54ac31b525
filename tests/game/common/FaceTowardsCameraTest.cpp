/*
 * Runs the FaceTowardsCamera component in small scenes built from JSON and checks the rotation it
 * gives its object. Two ways of turning are covered, away from a camera or counter to a given
 * root, then the case with no camera and the choice of pass. Each test places its scene, steps
 * frames so the component can act, and reads the result from the named nodes.
 */
#include "game/common/FaceTowardsCamera.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/game/common/PassCases.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using engine::Vec3;
using testing::SameRotation;
using testing::TestWorld;

class FaceTowardsCameraTest : public TestWorld {};

TEST_F(FaceTowardsCameraTest, TurnsItsForwardAxisAwayFromTheCamera) {
    struct Case {
        const char* name;
        const char* cameraField;
    };
    // cameraField is JSON text pasted into the component's fields: the first case names the camera
    // by its id, the second relies on the MainCamera tag.
    const Case cases[] = {{"given camera", R"("_camera": {"ref": "cam"})"}, {"main camera", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(R"({"name": "level", "children": [
            {"id": "cam", "name": "cam", "tag": "MainCamera", "node": {"position": [0, 0, -10]},
             "components": [{"type": "Camera"}]},
            {"name": "sign", "node": {"position": [3, 4, 0], "rotation": [0, 0, 40]},
             "components": [{"type": "Vellicor::FaceTowardsCamera", "fields": {)" +
              std::string(c.cameraField) + "}}]}]}");
        engine::SceneNode& sign = Named("sign").Node();
        Frames(1);
        // Sign position minus camera position: (3, 4, 0) - (0, 0, -10) = (3, 4, 10).
        const Vec3 away = glm::normalize(Vec3(3, 4, 10));
        EXPECT_GT(glm::dot(sign.Forward(), away), 1.0f - 1e-5f);
        EXPECT_NEAR(glm::dot(sign.Right(), Vec3(0, 1, 0)), 0.0f, 1e-5f) << "no roll: right stays level";
        EXPECT_GT(sign.Up().y, 0.0f);

        Named("cam").Node().SetPosition({3, 4, 20});
        Frames(1);
        EXPECT_GT(glm::dot(sign.Forward(), Vec3(0, 0, -1)), 1.0f - 1e-5f) << "keeps facing every frame";
        // Both cases use the same names and tag, so the old level must go before the next is
        // placed.
        world.DestroyImmediate(Named("level"));
    }
}

TEST_F(FaceTowardsCameraTest, CounterRotatesAgainstItsRoot) {
    Place(R"({"name": "level", "children": [
        {"id": "root", "name": "root", "node": {"rotation": [10, 20, 30]}},
        {"name": "badge", "components": [{"type": "Vellicor::FaceTowardsCamera",
            "fields": {"_rootTransform": {"ref": "root"}}}]}]})");
    Frames(1);
    // The root's angles come back negated with x and z exchanged: (10, 20, 30) gives (-30, -20,
    // -10).
    EXPECT_TRUE(SameRotation(Named("badge").Node().LocalRotation(), engine::EulerToQuat({-30, -20, -10})));
}

TEST_F(FaceTowardsCameraTest, WithoutAnyCameraItLeavesTheObjectAlone) {
    Place(R"({"name": "sign", "node": {"rotation": [0, 30, 0]},
        "components": [{"type": "Vellicor::FaceTowardsCamera"}]})");
    Frames(2);
    EXPECT_TRUE(SameRotation(Named("sign").Node().Rotation(), engine::EulerToQuat({0, 30, 0})));
}

TEST_F(FaceTowardsCameraTest, ActsOnlyInItsChosenPass) {
    world.GetClock().fixedDeltaTime = testing::kFrame;
    for (const testing::PassCase& pass : testing::kPassCases) {
        SCOPED_TRACE(pass.loopType);
        // Creation order sets the Update order: mover, badge, probe. In the second frame the mover
        // turns the root, and the probe then records whether the badge has already followed. A
        // physics step comes before the mover's Update, so in that pass the badge still holds the
        // old angle when the frame ends.
        engine::SceneObject& driver = world.CreateObject("driver");
        auto& mover = driver.AddComponent<testing::UpdateHook>();
        Place(R"({"name": "level", "children": [
            {"id": "root", "name": "root", "node": {"rotation": [0, 10, 0]}},
            {"name": "badge", "components": [{"type": "Vellicor::FaceTowardsCamera",
                "fields": {"_rootTransform": {"ref": "root"}, "_loopType": ")" +
              std::string(pass.loopType) + "\"}}]}]}");
        auto& probe = driver.AddComponent<testing::UpdateHook>();
        engine::SceneNode& root = Named("root").Node();
        engine::SceneNode& badge = Named("badge").Node();
        Frames(1);
        const engine::Quat before = engine::EulerToQuat({0, -10, 0});
        const engine::Quat after = engine::EulerToQuat({0, -25, 0});
        ASSERT_TRUE(SameRotation(badge.LocalRotation(), before));
        engine::Quat seen{1, 0, 0, 0};
        mover.onUpdate = [&] { root.SetLocalEulerAngles({0, 25, 0}); };
        probe.onUpdate = [&] { seen = badge.LocalRotation(); };
        Frames(1);
        EXPECT_TRUE(SameRotation(seen, pass.seenByLaterUpdate ? after : before));
        EXPECT_TRUE(SameRotation(badge.LocalRotation(), pass.seenAtFrameEnd ? after : before));
        world.DestroyImmediate(Named("level"));
        // The callbacks hold references to this pass's locals, so the driver must be gone before
        // another frame runs.
        world.DestroyImmediate(driver);
    }
}

}  // namespace
}  // namespace Vellicor
