/*
 * Steps a test world frame by frame and reads the animator's speed to check the tweens that
 * ChangeSpeed starts: their clock and ease, how two of them overlap, and their end when the
 * animator's object is destroyed.
 */
#include "game/common/AnimatorExtensions.h"

#include <gtest/gtest.h>

#include "engine/tween/Ease.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using testing::TestWorld;

class AnimatorExtensionsTest : public TestWorld {
  protected:
    engine::Animator& MakeAnimator() { return world.CreateObject("runner").AddComponent<engine::Animator>(); }
};

TEST_F(AnimatorExtensionsTest, ChangeSpeedTweensInGameTimeWithTheDefaultEase) {
    engine::Animator& animator = MakeAnimator();
    world.GetClock().timeScale = 0.5f;
    AnimatorExtensions::ChangeSpeed(animator, 3, 1.0f);
    Frames(60);  // half a second of game time
    // Speed starts at 1 and heads for 3, so the eased fraction scales a change of 2.
    EXPECT_NEAR(animator.speed, 1 + 2 * engine::Evaluate(engine::kDefaultEase, 0.5f), 1e-3f);
    Frames(61);
    EXPECT_FLOAT_EQ(animator.speed, 3);
}

TEST_F(AnimatorExtensionsTest, ASecondChangeDoesNotStopTheFirst) {
    engine::Animator& animator = MakeAnimator();
    const engine::TweenId first = AnimatorExtensions::ChangeSpeed(animator, 0, 1.0f);
    Frames(30);
    const engine::TweenId second = AnimatorExtensions::ChangeSpeed(animator, 2, 0.25f);
    // 48 frames in all: the second change, 15 frames long, is over, while the first has 12 of its
    // 60 left.
    Frames(18);
    EXPECT_FALSE(engine::TweenManager::Of(world).IsActive(second));
    EXPECT_TRUE(engine::TweenManager::Of(world).IsActive(first));
    Frames(14);
    EXPECT_FLOAT_EQ(animator.speed, 0) << "the longer first change ends last";
}

TEST_F(AnimatorExtensionsTest, ChangeSpeedDiesWithItsAnimator) {
    engine::Animator& animator = MakeAnimator();
    const engine::TweenId tween = AnimatorExtensions::ChangeSpeed(animator, 0, 1.0f);
    Frames(5);
    world.Destroy(animator.Object());
    Frames(2);
    EXPECT_FALSE(engine::TweenManager::Of(world).IsActive(tween));
}

}  // namespace
}  // namespace Vellicor
