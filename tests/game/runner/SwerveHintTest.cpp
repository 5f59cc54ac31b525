// The first runner level's swipe hint: up from the start, gone after a swipe or a few seconds of
// running, never shown on another level index.

#include <gtest/gtest.h>

#include <string>

#include "game/runner/SwerveHint.h"
#include "tests/game/runner/RunnerTestWorld.h"

namespace Vellicor::runnertest {
namespace {

// The test scene's game manager plays level index 0.
std::string Hint(int levelIndex) {
    return R"({"name": "Hint", "components": [{"type": "Vellicor::SwerveHint", "fields": {
        "_hint": {"ref": "hintPanel"}, "_levelIndex": )" +
           std::to_string(levelIndex) + R"(, "_dragToHide": 120, "_showSeconds": 6}}],
        "children": [{"id": "hintPanel", "name": "HintPanel", "active": false}]})";
}

class SwerveHintTest : public RunnerTest {
  protected:
    SwerveHint& HintOf() { return *world.FindComponent<SwerveHint>(true); }
};

TEST_F(SwerveHintTest, StaysUntilTheRunnerHasBeenSteeredASwipesWorth) {
    PlayerController& p = Place(Hint(0));
    EXPECT_TRUE(HintOf().IsShown());
    Seconds(3);
    EXPECT_TRUE(HintOf().IsShown()) << "the wait before the start does not count";
    p.StartGame();
    Drag(60, 10);
    EXPECT_TRUE(HintOf().IsShown()) << "60 of 120 pixels";
    Drag(-80, 10);
    EXPECT_FALSE(HintOf().IsShown()) << "both ways add up";
}

TEST_F(SwerveHintTest, GoesAfterItsSecondsOfRunningWithoutASwipe) {
    PlayerController& p = Place(Hint(0));
    p.StartGame();
    Seconds(5.9);
    EXPECT_TRUE(HintOf().IsShown());
    Seconds(0.2);
    EXPECT_FALSE(HintOf().IsShown());
}

TEST_F(SwerveHintTest, AnotherLevelIndexNeverShowsIt) {
    PlayerController& p = Place(Hint(1));
    EXPECT_FALSE(HintOf().IsShown());
    p.StartGame();
    Seconds(1);
    EXPECT_FALSE(HintOf().IsShown());
}

}  // namespace
}  // namespace Vellicor::runnertest
