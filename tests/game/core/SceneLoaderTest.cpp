/*
 * Checks scene loading behind an overlay that shows either a percent bar or a turning circle. The
 * tests that need exact control use a scripted loader, which records the requested scene and
 * exposes its operation, so a test sets the progress and completion by hand. The others run the
 * real loader against the engine's background load. In both, a load goes through the same stages:
 * the overlay appears, half a second passes, the request is made, and the overlay is hidden once
 * the operation ends. One loader is shared through a static instance, so a second one has to give
 * way.
 */
#include "game/core/SceneLoader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Math.h"
#include "engine/data/Scenes.h"
#include "tests/game/core/CoreTestFixture.h"

namespace Vellicor {
namespace {

using namespace coretest;

class SceneLoaderTest : public CoreTest {};

// Keeps a loader together with the parts wired into it, so that a test can look at the overlay
// directly. Works for the scripted and the real loader alike.
template <class Loader>
struct Overlay {
    Loader* loader = nullptr;
    CoreTestAccess::LoaderParts parts;

    // Reads the own flag of the group and of both indicators, so an indicator left on inside a
    // hidden group still counts as shown.
    bool Shown() const {
        return parts.group->ActiveSelf() || parts.circle->ActiveSelf() || parts.bar->ActiveSelf();
    }
};

template <class Loader>
Overlay<Loader> BuildOverlay(engine::World& world, bool showProgress) {
    Overlay<Loader> o;
    // The loader is created dormant and activated at the end, after wiring, so that it finds its
    // parts in place when it wakes.
    o.loader = &AddDormant<Loader>(world, "Loader");
    engine::SceneNode* root = &o.loader->Node();
    CoreTestAccess::LoaderParts& p = o.parts;
    p.showProgress = showProgress;
    p.group = &world.CreateObject("Loading", root);
    p.circle = &world.CreateObject("Circle", &p.group->Node());
    p.spinner = &world.CreateObject("Spinner", &p.circle->Node()).Node();
    p.bar = &world.CreateObject("Bar", &p.group->Node());
    p.fill = &p.bar->AddComponent<engine::Image>();
    // A fill other than zero makes the reset at the start of a load visible.
    p.fill->SetFillAmount(0.7f);
    p.text = &world.CreateObject("Percent", &p.bar->Node()).AddComponent<engine::TextLabel>();
    for (engine::SceneObject* hidden : {p.group, p.circle, p.bar})
        hidden->SetActive(false);
    CoreTestAccess::Wire(*o.loader, p);
    o.loader->Object().SetActive(true);
    return o;
}

struct ProgressCase {
    float progress;
    const char* text;
    float fill;
    bool activationAllowed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case with it in its
// messages.
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << "progress " << c.progress << " as \"" << c.text << "\"";
}

class LoaderProgressTest : public CoreTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(LoaderProgressTest, ShowsTruncatedPercentAndReleasesTheSceneAtNinety) {
    const ProgressCase& c = GetParam();
    auto o = BuildOverlay<ScriptedLoader>(world, true);
    o.loader->LoadScene(1);
    EXPECT_TRUE(o.parts.group->ActiveSelf());
    EXPECT_TRUE(o.parts.bar->ActiveSelf());
    EXPECT_FALSE(o.parts.circle->ActiveSelf());
    EXPECT_EQ(o.parts.text->Text(), "Loading 0%");
    EXPECT_EQ(o.parts.fill->FillAmount(), 0);

    // Stops two frames short of half a second, and the three frames that follow end one frame past
    // it. The pair brackets the delay without depending on the exact frame.
    world.StepFrames(FramesIn(0.5) - 2);
    EXPECT_TRUE(o.loader->requested.empty()) << "the load starts after half a second";
    world.StepFrames(3);
    ASSERT_EQ(o.loader->requested, std::vector<int>{1});
    EXPECT_FALSE(o.loader->operation->allowSceneActivation) << "activation held back";
    engine::Scenes& scenes = engine::Scenes::Of(world);
    EXPECT_EQ(scenes.BackgroundLoadingPriority(), engine::ThreadPriority::Low);

    // One frame is enough for the loader to pick up the new progress, as text, fill and activation
    // flag are all checked after a single step.
    o.loader->operation->progress = c.progress;
    world.Step(kFrame);
    EXPECT_EQ(o.parts.text->Text(), c.text);
    EXPECT_FLOAT_EQ(o.parts.fill->FillAmount(), c.fill);
    EXPECT_EQ(o.loader->operation->allowSceneActivation, c.activationAllowed);

    // Completion hides the overlay and puts the loading priority back from Low to Normal, within
    // one frame.
    o.loader->operation->isDone = true;
    world.Step(kFrame);
    EXPECT_FALSE(o.Shown());
    EXPECT_FALSE(o.loader->IsLoading());
    EXPECT_EQ(scenes.BackgroundLoadingPriority(), engine::ThreadPriority::Normal);
}

// Percentages are cut, not rounded: 0.899 shows 89. At 0.9 the display jumps to 100 and a full
// bar, and activation is allowed. The float 0.45f lies slightly below 0.45; multiplied by 100 as a
// float it gives 45, while cutting the product in double precision would give 44.
INSTANTIATE_TEST_SUITE_P(Progress, LoaderProgressTest,
                         ::testing::Values(ProgressCase{0.45f, "Loading 45%", 0.45f, false},
                                           ProgressCase{0.3f, "Loading 30%", 0.3f, false},
                                           ProgressCase{0.899f, "Loading 89%", 0.899f, false},
                                           ProgressCase{0.9f, "Loading 100%", 1.0f, true}));

TEST_F(SceneLoaderTest, CircleTurnsOnceOverThreeSecondsAndStopsWhenDone) {
    auto o = BuildOverlay<ScriptedLoader>(world, false);
    o.loader->LoadScene(0);
    EXPECT_TRUE(o.parts.group->ActiveSelf());
    EXPECT_TRUE(o.parts.circle->ActiveSelf());
    EXPECT_FALSE(o.parts.bar->ActiveSelf());

    world.StepFrames(FramesIn(1.5));
    // Half of -359.5 degrees: the long way round, not the 0.5-degree short way.
    const engine::Quat half = engine::EulerToQuat(engine::Vec3(0, 0, -179.75f));
    // A quaternion and its negative describe the same rotation, hence the absolute value. The
    // tolerance allows about 1.6 degrees, less than the 2 degrees the circle turns per frame.
    EXPECT_GT(std::abs(glm::dot(o.parts.spinner->LocalRotation(), half)), 1 - 1e-4f);

    // The operation exists by now, since 1.5 s is past the half-second wait before the request.
    o.loader->operation->isDone = true;
    world.Step(kFrame);
    EXPECT_FALSE(o.Shown());
    const engine::Quat stopped = o.parts.spinner->LocalRotation();
    world.StepFrames(FramesIn(1.0));
    EXPECT_EQ(o.parts.spinner->LocalRotation(), stopped) << "the spin is killed";
}

TEST_F(SceneLoaderTest, SecondLoadWhileLoadingIsIgnored) {
    auto o = BuildOverlay<ScriptedLoader>(world, true);
    o.loader->LoadScene(1);
    // Five frames in, the first load is still waiting and has requested nothing. The second call
    // must neither replace the pending scene nor queue another.
    world.StepFrames(5);
    o.loader->LoadScene(0);
    world.StepFrames(FramesIn(1.0));
    EXPECT_EQ(o.loader->requested, std::vector<int>{1});
}

TEST_F(SceneLoaderTest, LaterLoaderRemovesItself) {
    auto first = BuildOverlay<SceneLoader>(world, true);
    // The reference turns false once its object is destroyed, so it can be tested after the step
    // in which the second loader goes. A raw pointer could not.
    engine::Ref<engine::SceneObject> second = &world.CreateObject("Second loader");
    second->AddComponent<SceneLoader>();
    EXPECT_EQ(SceneLoader::Instance.Get(), first.loader);
    world.Step(kFrame);
    EXPECT_FALSE(second);
    EXPECT_EQ(world.FindComponents<SceneLoader>(true).size(), 1u);
    EXPECT_TRUE(first.loader->Object().SurvivesSceneLoad());
}

// The engine's own background load: the old scene goes, the next one comes (with its own loader,
// which removes itself), and the first loader lives on with its overlay hidden.
TEST_F(SceneLoaderTest, ReplacesTheSceneAndSurvivesIt) {
    engine::Scenes& scenes = engine::Scenes::Of(world);
    // Scene 2 is loaded first so that there is a marked scene for the background load to replace.
    ASSERT_TRUE(scenes.LoadScene(2));
    ASSERT_TRUE(world.FindByName("PlainMarker"));
    auto o = BuildOverlay<SceneLoader>(world, true);

    o.loader->LoadScene(1);
    // Simulated frames run much faster than the real loading work. After the half-second wait each
    // pass therefore sleeps briefly to give that work wall-clock time, and the 5000-pass limit
    // ends the test if the load never completes.
    for (int i = 0; i < 5000 && o.loader->IsLoading(); ++i) {
        world.Step(kFrame);
        if (world.GetClock().time > 0.5) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(o.loader->IsLoading());
    // The extra frame lets the new scene's own loader remove itself before loaders are counted.
    world.Step(kFrame);

    EXPECT_EQ(world.ActiveSceneBuildIndex(), 1);
    EXPECT_FALSE(world.FindByName("PlainMarker"));
    EXPECT_TRUE(world.FindByName("NextMarker"));
    EXPECT_EQ(SceneLoader::Instance.Get(), o.loader);
    EXPECT_EQ(world.FindComponents<SceneLoader>(true).size(), 1u);
    EXPECT_FALSE(o.Shown());
    EXPECT_EQ(o.parts.text->Text(), "Loading 100%");
}

TEST_F(SceneLoaderTest, MissingSceneKeepsTheCurrentOneAndHidesTheOverlay) {
    auto o = BuildOverlay<SceneLoader>(world, true);
    engine::SceneObject& keep = world.CreateObject("Keep");
    o.loader->LoadScene(9);
    world.StepFrames(FramesIn(0.5) + 2);
    EXPECT_FALSE(o.loader->IsLoading());
    EXPECT_FALSE(o.Shown());
    EXPECT_FALSE(keep.IsDestroyed());
    EXPECT_TRUE(engine::Log::Contains("scene 9 could not be loaded"));
}

}  // namespace
}  // namespace Vellicor
