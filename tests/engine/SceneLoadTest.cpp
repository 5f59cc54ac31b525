/*
 * Loads fixture scenes both at once and asynchronously, and checks what becomes of the world
 * before, at and after the switch. Each test gets a fresh World and the Scenes object belonging to
 * it, while registered types, the resource root, layer names and the log are reached statically
 * and are prepared around each test. An asynchronous load reports through an operation object, so
 * the tests alternate stepping the world with reading progress, isDone and failed. Objects are
 * looked up by name, and a Marker component tells what was already in place when it woke.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/physics/Physics.h"
#include "tests/engine/DataTestComponents.h"

using namespace engine;
using namespace datatest;

namespace {

class SceneLoadTest : public ::testing::Test {
  protected:
    // The fixture's members are constructed before this runs, so creating the World and its Scenes
    // must not depend on registered types or on the resource root. Both must be in place before a
    // test loads its first scene.
    void SetUp() override {
        RegisterTestTypes();
        Resources::SetRoot(FixtureRoot());
        Layers::Reset();
        Log::Clear();
    }
    // Loading a scene can name layers, as the second one does with "Coins" for layer 9, and those
    // names would otherwise carry over into the next test. The world is still alive here, since
    // members are destroyed after TearDown.
    void TearDown() override {
        Layers::Reset();
        Resources::Clear();
    }

    // Steps frames until `done` holds; the loader thread needs real time, so frames are spaced.
    bool StepUntil(const std::function<bool()>& done) {
        // The cap turns a load that never finishes into a failed assertion after at least five
        // seconds of sleeping, instead of a hang.
        for (int i = 0; i < 5000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            world.Step(1.0f / 60.0f);
        }
        // Asked once more, so a condition met by the very last step still counts.
        return done();
    }

    // Must stay above scenes: members are initialised in declaration order, and the reference
    // below is taken from this world.
    World world;
    Scenes& scenes = Scenes::Of(world);
};

TEST_F(SceneLoadTest, BuildListNamesScenesByIndex) {
    EXPECT_EQ(scenes.SceneCount(), 4);
    EXPECT_EQ(scenes.ScenePath(1), "Scenes/Second");
    // Four scenes have indices 0 to 3, so 4 is the first one past the end and yields an empty
    // path. Lookup in the other direction takes a bare name or a full path and answers -1 when
    // nothing matches.
    EXPECT_EQ(scenes.ScenePath(4), "");
    EXPECT_EQ(scenes.BuildIndexOf("Second"), 1);
    EXPECT_EQ(scenes.BuildIndexOf("Scenes/First"), 0);
    EXPECT_EQ(scenes.BuildIndexOf("Nope"), -1);
}

TEST_F(SceneLoadTest, LoadingReplacesTheSceneAndKeepsSurvivors) {
    ASSERT_TRUE(scenes.LoadScene(0));
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);
    EXPECT_EQ(world.ActiveSceneName(), "First");
    // Held as Ref because the handles are tested again after the switch: the survivor's must still
    // read true, and the destroyed object's must read false rather than dangle.
    Ref<SceneObject> keeper = world.FindByName("Keeper");
    Ref<SceneObject> a = world.FindByName("FirstA");
    ASSERT_TRUE(keeper && a);
    EXPECT_EQ(a->GetComponent<Marker>()->buddy.Get(), world.FindByName("FirstB"));

    ASSERT_TRUE(scenes.LoadScene(1));
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(a);
    EXPECT_FALSE(world.FindByName("FirstChild"));
    SceneObject* x = world.FindByName("SecondX");
    ASSERT_TRUE(x);
    // Scene settings: layer names (usable by the scene's own objects) and the fixed step.
    EXPECT_EQ(Layers::LayerToName(9), "Coins");
    // The object's layer is defined by the scene being loaded, so the layer names have to be
    // applied before its objects are built.
    EXPECT_EQ(x->Layer(), 9);
    EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, 0.01f);
    EXPECT_EQ(scenes.ActiveSceneSettings()["fixedDeltaTime"], 0.01);
    EXPECT_EQ(world.System<PhysicsWorld>().Gravity(), Vec3(0, -20, 0));
    EXPECT_EQ(x->GetComponent<Marker>()->buddy.Get(), world.FindByName("SecondCar"));
    EXPECT_EQ(x->GetComponent<Marker>()->valueAtAwake, 5);
}

TEST_F(SceneLoadTest, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
    ASSERT_TRUE(scenes.LoadScene(0));
    Ref<SceneObject> keeper = world.FindByName("Keeper");
    Ref<SceneObject> a = world.FindByName("FirstA");

    auto op = scenes.LoadSceneAsync(1, ThreadPriority::BelowNormal);
    ASSERT_TRUE(op);
    op->allowSceneActivation = false;
    // Waiting for at least 0.9 and then checking for exactly 0.9 shows that progress stops there
    // while activation is withheld.
    ASSERT_TRUE(StepUntil([&] { return op->progress >= 0.9f; }));
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    // Further frames must change nothing: the old scene stays active and no object of the new one
    // can be found by name.
    world.StepFrames(5);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_TRUE(a);
    EXPECT_FALSE(world.FindByName("SecondX"));
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);

    op->allowSceneActivation = true;
    // The data is already loaded, so a single step has to perform the whole switch, completing the
    // operation and replacing the objects in the same frame.
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(op->isDone);
    EXPECT_FALSE(op->failed);
    EXPECT_FLOAT_EQ(op->progress, 1.0f);
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
    EXPECT_TRUE(keeper);
    EXPECT_FALSE(a);
    SceneObject* x = world.FindByName("SecondX");
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->GetComponent<Marker>()->IsActiveAndEnabled());
    EXPECT_FALSE(x->GetComponent<Marker>()->HasStarted());  // starts in the next frame's start pass
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(x->GetComponent<Marker>()->HasStarted());
}

// Starts in scene 1, then queues scene 0 and scene 1 again, so the active index must read 1, 0, 1
// as the queue drains.
TEST_F(SceneLoadTest, HeldLoadKeepsLaterLoadsWaiting) {
    ASSERT_TRUE(scenes.LoadScene(1));
    auto first = scenes.LoadSceneAsync(0);
    auto second = scenes.LoadSceneAsync(1);
    first->allowSceneActivation = false;
    // Both loads are brought to 0.9 first. The second is then kept back by its place in the queue
    // and not by unfinished loading.
    ASSERT_TRUE(StepUntil([&] { return first->progress >= 0.9f && second->progress >= 0.9f; }));
    world.StepFrames(3);
    EXPECT_FALSE(second->isDone);
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
    first->allowSceneActivation = true;
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(first->isDone);
    EXPECT_FALSE(second->isDone);  // one scene a frame
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);
    // The second operation's activation flag was never touched, so it goes live as soon as its
    // turn comes.
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(second->isDone);
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
    EXPECT_FALSE(scenes.IsLoading());
}

// On the virtual clock the same loads finish on the same frames whatever the loading thread's
// luck: here the main thread races ahead in some rounds and dawdles in others.
TEST_F(SceneLoadTest, OnTheVirtualClockLoadsTakeTheSameFramesEveryRun) {
    std::vector<std::vector<int64_t>> rounds;
    for (int round = 0; round < 20; ++round) {
        // A new world for each round starts the frame count afresh, which makes the recorded
        // numbers comparable between rounds.
        World w;
        Scenes& s = Scenes::Of(w);
        ASSERT_TRUE(s.LoadScene(0));
        std::vector<int64_t> frames;
        for (int load : {1, 0, 1, 0}) {
            auto op = s.LoadSceneAsync(load);
            std::vector<float> progress;
            for (int i = 0; i < 100 && !op->isDone; ++i) {
                // Rounds 1, 4, 7 and so on up to 19 sleep before each step, giving the loader
                // extra real time. Round 0, the reference, does not.
                if (round % 3 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                w.Step(1.0f / 60.0f);
                progress.push_back(op->progress);
            }
            ASSERT_TRUE(op->isDone && !op->failed) << op->error;
            ASSERT_EQ(w.ActiveSceneBuildIndex(), load);
            // Each load records the frame it ended on, followed by its progress after every step
            // in thousandths. A round that needs an extra frame therefore differs in length as
            // well as in values.
            frames.push_back(w.GetClock().frameCount);
            for (float p : progress)
                frames.push_back(static_cast<int64_t>(p * 1000));
        }
        rounds.push_back(frames);
    }
    for (size_t i = 1; i < rounds.size(); ++i)
        EXPECT_EQ(rounds[i], rounds[0]) << "round " << i;
}

TEST_F(SceneLoadTest, OnTheWallClockLoadsFinishWhenTheirThreadDoes) {
    // The other tests leave this off and run on the virtual clock. With it on, one step after the
    // sleep must be enough.
    world.GetClock().wallClock = true;
    ASSERT_TRUE(scenes.LoadScene(0));
    auto op = scenes.LoadSceneAsync(1);
    // The thread is done long before: the load goes live in the first frame that looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
}

// One load that must fail, with text that the log has to contain.
struct FailCase {
    int buildIndex;
    const char* fragment;
};

TEST_F(SceneLoadTest, BrokenScenesLeaveTheOldSceneInPlace) {
    // The failures below are deliberate, so echoing is off while they are provoked.
    Log::SetEcho(false);
    const FailCase cases[] = {
        {2, "Scenes/Broken.json: /objects/1/components/0/fields/_value: expected an integer"},
        {3, "Scenes/Missing.json: missing file"},
        {99, "no scene with build index 99"},
    };
    ASSERT_TRUE(scenes.LoadScene(0));
    Ref<SceneObject> a = world.FindByName("FirstA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buildIndex);
        // Emptied for each case so that a message left by an earlier one cannot satisfy the check.
        Log::Clear();
        EXPECT_FALSE(scenes.LoadScene(c.buildIndex));
        EXPECT_NE(LoggedLine(c.fragment), "");
        auto op = scenes.LoadSceneAsync(c.buildIndex);
        // A failed load also ends with isDone set, so waiting on it is enough, but callers have to
        // read failed to tell the outcomes apart.
        ASSERT_TRUE(StepUntil([&] { return op->isDone; }));
        EXPECT_TRUE(op->failed);
        // For index 2 the operation's error only has to name the file, while the log must hold the
        // full message with the path to the bad field.
        EXPECT_NE(op->error.find(c.buildIndex == 2 ? "Scenes/Broken.json" : c.fragment), std::string::npos)
            << op->error;
        EXPECT_TRUE(a);
        EXPECT_FALSE(world.FindByName("Fine"));
        EXPECT_EQ(world.ActiveSceneBuildIndex(), 0);
    }
    Log::SetEcho(true);
}

TEST_F(SceneLoadTest, InlineScenesLoadThroughTheSamePath) {
    auto scene = SceneData::FromText(R"({"name": "Inline", "objects": [
        {"id": "m", "name": "M", "components": [{"type": "Test::Marker", "fields": {"buddy": {"ref": "n"}}}]},
        {"id": "n", "name": "N"}]})",
                                     "inline.json");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->ObjectCount(), 2u);
    // The caller supplies the build index here. 7 lies outside the four listed scenes and is still
    // reported back unchanged.
    ASSERT_TRUE(scenes.LoadScene(scene, 7));
    EXPECT_EQ(world.ActiveSceneName(), "Inline");
    EXPECT_EQ(world.ActiveSceneBuildIndex(), 7);
    // A reference to a later root is resolved before any object wakes.
    EXPECT_TRUE(world.FindByName("M")->GetComponent<Marker>()->buddyAtAwake);
}

}  // namespace
