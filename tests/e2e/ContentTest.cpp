#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "game/GameRegistry.h"

using namespace engine;

namespace {

// The real content's build list: every scene in it loads with the engine's and the game's
// components, so a typo or a forgotten registration fails here rather than in play.
TEST(ContentScenes, EveryListedSceneLoads) {
    RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    Resources::SetRoot(VELLICOR_CONTENT_DIR);
    Log::Clear();
    World world;
    Scenes& scenes = Scenes::Of(world);
    ASSERT_GT(scenes.SceneCount(), 0);
    for (int i = 0; i < scenes.SceneCount(); ++i) {
        SCOPED_TRACE(scenes.ScenePath(i));
        EXPECT_TRUE(scenes.LoadScene(i)) << (Log::Lines().empty() ? "" : Log::Lines().back().text);
        EXPECT_EQ(world.ActiveSceneBuildIndex(), i);
        world.StepFrames(3);
    }
    for (const LogLine& line : Log::Lines())
        EXPECT_NE(line.level, LogLevel::Error) << line.text;
    Resources::Clear();
}

}  // namespace
