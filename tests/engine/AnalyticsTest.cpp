/*
 * Checks that the analytics log keeps level events in call order, repeats included, and that
 * clearing empties it. The log is static, so the test clears it before recording and leaves it
 * empty.
 */
#include "engine/services/Analytics.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(AnalyticsTest, RecordsLevelEventsInOrder) {
    Analytics::Clear();
    Analytics::LevelStarted(0);
    Analytics::LevelFailed();
    Analytics::LevelStarted(0);
    Analytics::LevelCompleted();
    Analytics::LevelStarted(1);
    // Failed and completed events carry no level, which `nullopt` keeps distinct from level 0.
    const std::vector<AnalyticsEvent> expected{{"LevelStarted", 0},
                                               {"LevelFailed", std::nullopt},
                                               {"LevelStarted", 0},
                                               {"LevelCompleted", std::nullopt},
                                               {"LevelStarted", 1}};
    EXPECT_EQ(Analytics::Events(), expected);
    Analytics::Clear();
    EXPECT_TRUE(Analytics::Events().empty());
}

}  // namespace
}  // namespace engine
