// A label over a point of the track: it sits where the main camera sees the point, shrinks
// with the distance and hides behind the camera and beyond its depth.

#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "game/runner/TrackLabel.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

class TrackLabelTest : public testing::TestWorld {
  protected:
    TrackLabel& Label(const engine::Vec3& at, float referenceDepth, float maxDepth) {
        engine::Camera& cam = MakeCamera("Camera");
        cam.Object().SetTag(engine::Camera::kMainTag);
        engine::SceneObject& point = world.CreateObject("Point");
        point.Node().SetPosition(at);
        TrackLabel& label = world.CreateObject("Label").AddComponent<TrackLabel>();
        label.target = &point.Node();
        label.referenceDepth = referenceDepth;
        label.maxDepth = maxDepth;
        return label;
    }
};

TEST_F(TrackLabelTest, SitsWhereTheCameraSeesThePointAndShrinksWithDistance) {
    TrackLabel& label = Label({0, 0, 20}, 10, 0);
    world.StepFrames(1);
    const engine::Vec3 p = label.Node().Position();
    EXPECT_NEAR(p.x, 540, 0.5f);
    EXPECT_NEAR(p.y, 960, 0.5f);
    EXPECT_NEAR(label.Node().LocalScale().x, 0.5f, 1e-4f);
}

TEST_F(TrackLabelTest, HidesBehindTheCameraAndBeyondItsDepth) {
    TrackLabel& behind = Label({0, 0, -5}, 0, 0);
    world.StepFrames(1);
    EXPECT_EQ(behind.Node().LocalScale().x, 0);
    TrackLabel& far = Label({0, 0, 80}, 0, 40);
    world.StepFrames(1);
    EXPECT_EQ(far.Node().LocalScale().x, 0);
    far.maxDepth = 100;
    world.StepFrames(1);
    EXPECT_EQ(far.Node().LocalScale().x, 1);
}

}  // namespace
}  // namespace Vellicor
