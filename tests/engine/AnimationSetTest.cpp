// Animator clips: keyed poses, blending by a parameter, cross-fades, one-shot clips, and the
// faults a clip file can have.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Animator.h"

using namespace engine;

namespace {

// The first and last keys are equal, so the swing loops without a jump. It crosses zero at a
// quarter of its length and reaches `-angle` halfway.
AnimationSet::Track Swing(const char* bone, float length, float angle) {
    AnimationSet::Track t;
    t.bone = bone;
    t.times = {0, length / 2, length};
    t.rotations = {{angle, 0, 0}, {-angle, 0, 0}, {angle, 0, 0}};
    return t;
}

class AnimationSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterEngineComponents();
        Log::SetEcho(false);
        Log::Clear();
        world.MakeCurrent();
        // Bone paths start below the object that holds the animator: from Body the leg is
        // "Hips/Leg".
        SceneObject& body = world.CreateObject("Body");
        SceneObject& hips = world.CreateObject("Hips", &body.Node());
        leg = &world.CreateObject("Leg", &hips.Node()).Node();
        leg->SetLocalPosition({0.2f, -0.5f, 0});
        set = std::make_shared<AnimationSet>();
        AnimationSet::State idle;
        idle.name = "Idle";
        idle.fade = 0;
        AnimationSet::Motion still;
        still.length = 1;
        AnimationSet::Track bob;
        bob.bone = "Hips/Leg";
        bob.times = {0, 1};
        bob.positions = {{0.2f, -0.5f, 0}, {0.2f, -0.3f, 0}};
        still.tracks.push_back(bob);
        idle.motions.push_back(still);
        AnimationSet::State walk;
        walk.name = "Walk";
        walk.fade = 0.2f;
        walk.blendParameter = "WalkBlend";
        AnimationSet::Motion slow, fast;
        // The thresholds are the `WalkBlend` values at which one motion plays alone: 0 is the slow
        // 20 degree swing, 2 the fast 60 degree one, and 1 an even mix.
        slow.threshold = 0;
        slow.length = 1;
        slow.tracks.push_back(Swing("Hips/Leg", 1, 20));
        fast.threshold = 2;
        fast.length = 0.5f;
        fast.tracks.push_back(Swing("Hips/Leg", 0.5f, 60));
        walk.motions = {slow, fast};
        AnimationSet::State kick;
        kick.name = "Attack";
        kick.loop = false;
        kick.fade = 0;
        AnimationSet::Motion once;
        once.length = 0.5f;
        AnimationSet::Track lift;
        lift.bone = "Hips/Leg";
        lift.times = {0, 0.5f};
        lift.rotations = {{0, 0, 0}, {-90, 0, 0}};
        once.tracks.push_back(lift);
        kick.motions.push_back(once);
        set->states = {idle, walk, kick};
        animator = &body.AddComponent<Animator>();
        animator->animations = set;
    }
    void TearDown() override { Log::SetEcho(true); }

    // Euler angles may come back as 0 to 360. Measured from 0 they are signed, so 270 reads as
    // -90.
    float LegPitch() const { return DeltaAngle(0, leg->LocalEulerAngles().x); }

    World world;
    SceneNode* leg = nullptr;
    std::shared_ptr<AnimationSet> set;
    Animator* animator = nullptr;
};

TEST_F(AnimationSetTest, PlaysTheKeyedPoseOfTheState) {
    animator->Play("Idle");
    world.StepFrames(30);  // half a second
    // Halfway from -0.5 to -0.3.
    EXPECT_NEAR(leg->LocalPosition().y, -0.4f, 0.01f);
    EXPECT_NEAR(leg->LocalPosition().x, 0.2f, 1e-5f);
}

TEST_F(AnimationSetTest, BlendParameterMixesTheMotionsInStep) {
    animator->Play("Walk");
    animator->SetFloat("WalkBlend", 0);
    world.StepFrames(15);  // 0.25 s: a quarter of the slow swing, past the fade
    EXPECT_NEAR(LegPitch(), 0, 1.5f);
    animator->Play("Walk");
    animator->SetFloat("WalkBlend", 2);
    world.StepFrames(12);  // 0.2 s: the fade is over, 0.4 of the fast swing
    // Between the keys at 0 and 0.25 s the angle runs from 60 to -60, so 0.2 s gives 60 - 120 *
    // 0.8 = -36.
    EXPECT_LT(LegPitch(), -30);
    // Halfway between the motions: the swing is halfway between 20 and 60 degrees at its peak.
    animator->Play("Walk");
    animator->SetFloat("WalkBlend", 1);
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        world.StepFrames(1);
        // The first 0.2 s are skipped because the fade still mixes in the pose of the walk before,
        // which could exceed the peak being measured.
        if (animator->StateTime() > 0.2f) most = std::max(most, std::abs(LegPitch()));
    }
    // (20 + 60) / 2. The motions differ in length, so their peaks only meet, and reach 40, if both
    // are played at the same fraction of their cycle.
    EXPECT_NEAR(most, 40, 3);
}

TEST_F(AnimationSetTest, ANewStateFadesInFromTheOneBefore) {
    animator->Play("Attack");
    world.StepFrames(40);  // the one-shot kick holds its last key
    EXPECT_NEAR(LegPitch(), -90, 0.5f);
    // A trigger with the name of a state enters that state, using the state's own fade of 0.2 s.
    animator->SetTrigger("Walk");
    world.StepFrames(1);
    EXPECT_EQ(animator->CurrentState(), "Walk");
    // One frame is a twelfth of the fade, so the leg has come only from -90 to about -81.
    EXPECT_LT(LegPitch(), -60);  // still mostly the kick
    world.StepFrames(15);
    // After 16 frames the fade is over. The slow swing goes no lower than -20, so anything below
    // -25 would be a remnant of the kick.
    EXPECT_GT(LegPitch(), -25);
}

TEST_F(AnimationSetTest, AStateTheSetDoesNotNameLeavesTheNodesAlone) {
    leg->SetLocalEulerAngles({10, 0, 0});
    animator->Play("Dance");
    world.StepFrames(10);
    EXPECT_NEAR(LegPitch(), 10, 1e-3f);
}

TEST_F(AnimationSetTest, ABoneThatIsNotThereIsReportedOnce) {
    set->states[0].motions[0].tracks[0].bone = "Hips/Tail";
    // The edited states move to a new set, so the animator is given a different object and not one
    // changed under it.
    animator->animations = std::make_shared<AnimationSet>();
    animator->animations->states = set->states;
    animator->Play("Idle");
    world.StepFrames(5);
    EXPECT_NE(Log::Text().find("\"Hips/Tail\", which is not below it"), std::string::npos);
}

// `track` is the JSON of one track, placed into an otherwise valid clip; `fault` is a piece of the
// message the log must then hold.
struct BadClip {
    const char* name;
    const char* track;
    const char* fault;
};
// GoogleTest finds this by overload and prints the case's name in place of its raw bytes.
void PrintTo(const BadClip& c, std::ostream* os) {
    *os << c.name;
}
class AnimationSetFile : public ::testing::TestWithParam<BadClip> {};

TEST_P(AnimationSetFile, RefusesABrokenClipWithItsReason) {
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("vellicor-clips-" + std::to_string(getpid()));
    fs::create_directories(root);
    std::ofstream(root / "Clip.json")
        << R"({"type": "AnimationSet", "fields": {"states": [{"name": "Walk", "motions": [{"length": 1, "tracks": [)"
        << GetParam().track << "]}]}]}}";
    RegisterEngineComponents();
    Log::SetEcho(false);
    Log::Clear();
    Resources::SetRoot(root.string());
    EXPECT_EQ(Resources::Load<AnimationSet>("Clip"), nullptr);
    EXPECT_NE(Log::Text().find(GetParam().fault), std::string::npos) << Log::Text();
    // The resource root and cache outlive the test, so the cache is emptied before the folder
    // goes.
    Resources::Clear();
    Log::SetEcho(true);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, AnimationSetFile,
    ::testing::Values(BadClip{"NoBone", R"({"times": [0]})", "needs the path of its bone"},
                      BadClip{"Unsorted", R"({"bone": "A", "times": [0.5, 0.1]})", "ascending"},
                      BadClip{"Mismatched", R"({"bone": "A", "times": [0, 1], "rotations": [[0, 0, 0]]})",
                              "one entry per key time"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
