// A bound call that finds its target by type when the control fires.

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Interface.h"

using namespace engine;

namespace {

// Counts its calls, so a test can tell which of several instances a click reached.
class Counter : public Behaviour {
    ENGINE_COMPONENT(Counter, "Test::Counter")
  public:
    Counter() {
        RegisterInvokable("Bump", [this] { ++count; });
    }
    int count = 0;
};

class BoundCallFindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterEngineComponents();
        ComponentRegistry::Register<Counter>();
        Log::SetEcho(false);
        Log::Clear();
        world.MakeCurrent();
    }
    void TearDown() override { Log::SetEcho(true); }

    // Builds a button from data, with `calls` as the JSON list of its `onClick`, so the call is
    // read just as a template's would be.
    Button& Control(const char* calls) {
        std::string json =
            R"({"root": {"name": "Control", "components": [{"type": "Button", "fields": {"onClick": )";
        json += calls;
        json += "}}]}}";
        auto tmpl = Template::FromText(json, "inline");
        EXPECT_TRUE(tmpl) << Log::Text();
        return *world.Instantiate(*tmpl)->GetComponent<Button>();
    }

    World world;
};

TEST_F(BoundCallFindTest, ReachesTheFirstActiveBehaviourOfTheTypeWhenItFires) {
    Button& button = Control(R"([{"find": "Test::Counter", "call": "Bump"}])");
    // The click itself still succeeds when the search comes up empty.
    EXPECT_TRUE(button.Click());  // nothing to find yet: skipped quietly
    EXPECT_EQ(Log::Text().find("warning"), std::string::npos);
    // Created before the active one, so a search that ignored activity would come to it first.
    SceneObject& asleep = world.CreateObject("Asleep");
    asleep.SetActive(false);
    Counter& hidden = asleep.AddComponent<Counter>();
    Counter& placed = world.CreateObject("Placed").AddComponent<Counter>();
    button.Click();
    EXPECT_EQ(placed.count, 1);
    EXPECT_EQ(hidden.count, 0);
}

TEST_F(BoundCallFindTest, ATargetWinsOverTheTypeToFind) {
    // `mine` is created first and is what a search by type would be expected to find, so a count
    // on `other` shows that the explicit target was used.
    Counter& mine = world.CreateObject("Mine").AddComponent<Counter>();
    Counter& other = world.CreateObject("Other").AddComponent<Counter>();
    Button& button = world.CreateObject("Control").AddComponent<Button>();
    button.onClickCalls.calls.push_back({&other, "Bump", 0, "Test::Counter"});
    button.Click();
    EXPECT_EQ(other.count, 1);
    EXPECT_EQ(mine.count, 0);
}

}  // namespace
