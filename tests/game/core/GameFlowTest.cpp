// The game scene from data, reloaded for real: end screen button, grant, cover, background load,
// new scene, uncover.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/physics/Physics.h"
#include "tests/game/core/CoreTestFixture.h"

namespace Vellicor {
namespace {

using namespace coretest;
using engine::KeyValueStore;

// Steps until the manager of a new scene is awake and the loader has finished, or gives up.
void StepUntilReloaded(engine::World& world, GameManager* old) {
    // The cap keeps a reload that never ends from hanging the run. Giving up is not reported here;
    // the caller notices because the manager is missing or still the old one.
    for (int i = 0; i < 5000; ++i) {
        world.Step(kFrame);
        GameManager* now = GameManager::Instance.Get();
        // The old manager may be gone by now, so its pointer is compared and never followed.
        if (now && now != old && SceneLoader::Instance && !SceneLoader::Instance->IsLoading()) return;
        // The load runs in the background on real time, while simulated frames take almost none.
        // Without the pause the 5000 frames could be used up before it finishes.
        if (SceneLoader::Instance && SceneLoader::Instance->IsLoading())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

struct FlowCase {
    const char* name;
    bool win;
    const char* button;
    // -1 means the key was never written, as it is the fallback passed to GetInt below.
    int storedAfter;
    const char* levelAfter;
};

void PrintTo(const FlowCase& c, std::ostream* os) {
    *os << c.name;
}

class GameFlowTest : public CoreTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(GameFlowTest, ButtonReloadsTheSceneBehindTheTransition) {
    const FlowCase& c = GetParam();
    ASSERT_TRUE(engine::Scenes::Of(world).LoadScene(0));
    GameManager* first = GameManager::Instance.Get();
    ASSERT_TRUE(first);
    ASSERT_TRUE(PlacedLevel(world));
    EXPECT_EQ(PlacedLevel(world)->Name(), "Level 1");
    EXPECT_EQ(world.System<engine::PhysicsWorld>().Gravity(), engine::Vec3(0, -20, 0));
    SceneLoader* loader = SceneLoader::Instance.Get();
    ASSERT_TRUE(loader);
    world.StepFrames(FramesIn(1.0));
    EXPECT_FALSE(Find("Panel")->ActiveSelf()) << "the opening uncover hid the panel";

    if (c.win)
        first->LevelComplete();
    else
        first->LevelFailed();
    auto* button = Find(c.button)->GetComponent<engine::Button>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(first->IsReloadPending());

    StepUntilReloaded(world, first);
    GameManager* second = GameManager::Instance.Get();
    ASSERT_TRUE(second);
    // Different managers prove a real reload, as opposed to a scene that was merely reset.
    ASSERT_NE(second, first);
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);
    EXPECT_EQ(SceneLoader::Instance.Get(), loader) << "the first loader serves on";
    // Destroyed objects leave at a frame's end, so one more frame passes before the survivors are
    // counted.
    world.Step(kFrame);
    EXPECT_EQ(world.FindComponents<SceneLoader>(true).size(), 1u);
    EXPECT_EQ(world.FindComponents<GameManager>(true).size(), 1u);
    EXPECT_FALSE(Find("Loading")->ActiveSelf());

    EXPECT_EQ(KeyValueStore::Current().GetInt(GameManager::KEY_LEVEL_INDEX, -1), c.storedAfter);
    ASSERT_TRUE(PlacedLevel(world));
    EXPECT_EQ(PlacedLevel(world)->Name(), c.levelAfter);
    EXPECT_FALSE(second->levelEnded);

    engine::SceneObject* panel = Find("Panel");
    EXPECT_TRUE(panel->ActiveSelf()) << "the new scene starts covered";
    // The uncover takes 0.5 s; two frames are added as slack.
    world.StepFrames(FramesIn(0.5) + 2);
    EXPECT_FALSE(panel->ActiveSelf()) << "and uncovers";
}

// Winning moves the stored index from 0 to 1, which is "Level 2"; failing stores nothing and plays
// "Level 1" again.
INSTANTIATE_TEST_SUITE_P(Buttons, GameFlowTest,
                         ::testing::Values(FlowCase{"Next", true, "Next button", 1, "Level 2"},
                                           FlowCase{"Retry", false, "Retry button", -1, "Level 1"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vellicor
