/*
 * Checks the Utils helpers: number and angle conversions, random draws, text, scene objects and
 * the global time scale. Many helpers run through tables of cases; for random draws the generator
 * is seeded first, and some tests repeat the draw themselves to predict the result. Scene and time
 * scale tests run in a TestWorld, where changes such as a destroyed object, a moved pointer or a
 * new time scale are checked after stepping frames.
 */
#include "game/common/Utils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/tween/Tween.h"
#include "game/common/AnimatorExtensions.h"
#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using engine::Vec3;
using testing::TestWorld;

// ---- numbers and angles

struct ReMapCase {
    // value lies on the scale inputFrom..inputTo and is carried to the same fraction of
    // outputFrom..outputTo. Either scale may run downwards: 5 on 10..0 is halfway and gives 50 on
    // 0..100, and 0.5 on 0..1 gives 35 + 0.5 * (0 - 35) = 17.5.
    float value, inputFrom, inputTo, outputFrom, outputTo, expected;
};

TEST(UtilsReMap, CarriesLinearlyWithoutClamping) {
    const ReMapCase cases[] = {
        {5, 0, 10, 0, 100, 50}, {15, 0, 10, 0, 100, 150}, {-5, 0, 10, 0, 100, -50},   {5, 10, 0, 0, 100, 50},
        {2, 0, 4, 10, 20, 15},  {3, 0, 4, 0, -8, -6},     {0.5f, 0, 1, 35, 0, 17.5f},
    };
    for (const ReMapCase& c : cases)
        EXPECT_FLOAT_EQ(Utils::ReMap(c.value, c.inputFrom, c.inputTo, c.outputFrom, c.outputTo), c.expected)
            << c.value << " from [" << c.inputFrom << ", " << c.inputTo << "] to [" << c.outputFrom << ", "
            << c.outputTo << "]";
}

struct ClampCase {
    float value, minAngle, maxAngle, expected;
};

TEST(UtilsClampAngle, ComparesNearZeroInSignedRange) {
    // Angles are in degrees from 0 to 360. A value above 270 is compared as itself minus 360, and
    // a negative result gets 360 added back: 340 in [350, 30] becomes -20 in [-10, 30], is raised
    // to -10 and returns as 350.
    const ClampCase cases[] = {
        {350, 330, 30, 350},                       // inside the wrapped range
        {300, 0, 45, 0},                           // -60 below 0
        {100, 0, 45, 45},                          // inside [90, 270]: no shift, plain clamp
        {20, 330, 30, 20},   {340, 350, 30, 350},  // -20 below -10 comes back as 350
        {40, 330, 30, 30},   {200, 0, 45, 45},    {270, 0, 45, 45},  // the shift starts above 270
        {271, 0, 45, 0},
    };
    for (const ClampCase& c : cases)
        EXPECT_FLOAT_EQ(Utils::ClampAngle(c.value, c.minAngle, c.maxAngle), c.expected)
            << c.value << " in [" << c.minAngle << ", " << c.maxAngle << "]";
}

struct InspectorCase {
    Vec3 euler;
    Vec3 expected;
};

class UtilsSceneTest : public TestWorld {};

TEST_F(UtilsSceneTest, GetInspectorAngleValueSignsAnglesAndUnfoldsUpsideDownPitch) {
    // Angles above 180 lose 360, so 270 becomes -90. When the roll turns the object upside down,
    // the pitch is unfolded past the vertical: 30 becomes 180 - 30 = 150, and 300, which is -60
    // when signed, becomes -180 + 60 = -120.
    const InspectorCase cases[] = {
        {{350, 270, 10}, {-10, -90, 10}},       // upright
        {{30, 180, 0}, {30, 180, 0}},           // 180 is not above 180
        {{30, 20, 170}, {150, 20, 170}},        // upside down
        {{300, 200, 190}, {-120, -160, -170}},  // upside down, x in [270, 360]
    };
    for (const InspectorCase& c : cases) {
        engine::SceneNode& node = world.CreateObject("n").Node();
        node.SetEulerAngles(c.euler);
        const Vec3 got = Utils::GetInspectorAngleValue(node);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 2e-3f)
                << "axis " << i << " of (" << c.euler.x << ", " << c.euler.y << ", " << c.euler.z << ")";
    }
}

TEST(UtilsIsInRange, IncludesTheBound) {
    struct Case {
        float a, b, range;
        bool expected;
    };
    const Case cases[] = {
        {1, 3, 2, true}, {3, 1, 2, true}, {1, 3.5f, 2, false}, {-1, 1, 1.9f, false}, {5, 5, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(Utils::IsInRange(c.a, c.b, c.range), c.expected) << c.a << ", " << c.b << ", " << c.range;
}

// ---- random draws

TEST(UtilsHasPercentChance, DrawsFromOneToHundredAndOne) {
    engine::Random::Seed(99);
    constexpr int kDraws = 40000;
    int never = 0, always = 0, one = 0, half = 0;
    for (int i = 0; i < kDraws; ++i) {
        never += Utils::HasPercentChance(0);
        always += Utils::HasPercentChance(101);
        one += Utils::HasPercentChance(1);
        half += Utils::HasPercentChance(50);
    }
    EXPECT_EQ(never, 0);
    EXPECT_EQ(always, kDraws);
    // The limit is 40. Whole-number draws would let a 1 percent chance pass about 400 times, so
    // this shows that the draw is fractional.
    EXPECT_LT(one, kDraws / 1000);  // only a draw of exactly 1 passes
    // P(r <= 50) for r in [1, 101] is 0.49: a little less than half.
    const double rate = static_cast<double>(half) / kDraws;
    EXPECT_GT(rate, 0.48);
    EXPECT_LT(rate, 0.497);
}

TEST(UtilsAddNoiseOnAngle, SinesOfTwoDrawnDegrees) {
    // Equal bounds leave one possible angle, so the result is known: sin(30 degrees) = 0.5 on x
    // and z, with y at 0.
    const Vec3 fixed = Utils::AddNoiseOnAngle(30, 30);
    EXPECT_NEAR(fixed.x, 0.5f, 1e-6f);
    EXPECT_EQ(fixed.y, 0.0f);
    EXPECT_NEAR(fixed.z, 0.5f, 1e-6f);

    engine::Random::Seed(7);
    const float a = engine::Random::Range(-90.0f, 90.0f);
    const float b = engine::Random::Range(-90.0f, 90.0f);
    engine::Random::Seed(7);
    const Vec3 noise = Utils::AddNoiseOnAngle(-90, 90);
    // The first draw goes to x and the second to z; multiplying by 6.2831855 / 360 turns degrees
    // into radians.
    EXPECT_FLOAT_EQ(noise.x, std::sin(a * 6.2831855f / 360.0f));
    EXPECT_FLOAT_EQ(noise.z, std::sin(b * 6.2831855f / 360.0f));
}

TEST(UtilsGenerateRandomAlphaNumericString, UsesTheWholeAlphabet) {
    EXPECT_EQ(Utils::GenerateRandomAlphaNumericString(0), "");
    EXPECT_EQ(Utils::GenerateRandomAlphaNumericString(-3), "");
    engine::Random::Seed(3);
    const std::string text = Utils::GenerateRandomAlphaNumericString(600);
    ASSERT_EQ(text.size(), 600u);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::set<char> seen(text.begin(), text.end());
    // 600 characters over 36 symbols make about 17 of each, enough for all to appear with this
    // seed. Equal sets also rule out any character outside the alphabet.
    EXPECT_EQ(seen, std::set<char>(alphabet.begin(), alphabet.end()));
}

TEST(UtilsGetRandomNumberWithSeed, SeededDrawLeavesTheGlobalSequenceAlone) {
    engine::Random::Seed(42);
    std::vector<int> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back(engine::Random::Range(0, 1000000));

    engine::Random::Seed(42);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i) {
        // The seeded call lands between the third and fourth draws. got can match expected only if
        // the call puts the generator's state back afterwards.
        if (i == 3) Utils::GetRandomNumberWithSeed(1121997 + 12, 1, 11);
        got.push_back(engine::Random::Range(0, 1000000));
    }
    EXPECT_EQ(got, expected);
}

TEST(UtilsGetRandomNumberWithSeed, SameSeedSameNumberMaximumExcluded) {
    std::set<int> seen;
    for (int seed = 1121997; seed < 1121997 + 500; ++seed) {
        const int n = Utils::GetRandomNumberWithSeed(seed, 1, 11);
        ASSERT_GE(n, 1);
        ASSERT_LT(n, 11);
        ASSERT_EQ(Utils::GetRandomNumberWithSeed(seed, 1, 11), n) << seed;
        // Reseeding the global generator repeats what the helper does inside: seed, then one Range
        // draw with the same bounds.
        engine::Random::Seed(seed);
        ASSERT_EQ(engine::Random::Range(1, 11), n) << "the draw comes from the seeded global generator";
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(Utils::GetRandomNumberWithSeed(5, 4, 4), 4);
}

// ---- text

TEST(UtilsReplaceFirstOccurance, ReplacesOnlyTheFirstMatch) {
    struct Case {
        const char *text, *search, *replace, *expected;
    };
    // In "aaa" the match is taken at index 0 and the rest is left alone: "b" plus "a". A search
    // text that does not occur leaves the input as it is.
    const Case cases[] = {{"abcabc", "b", "X", "aXcabc"}, {"abcabc", "z", "X", "abcabc"},
                          {"abcabc", "abc", "", "abc"},   {"aaa", "aa", "b", "ba"},
                          {"abc", "c", "XYZ", "abXYZ"},   {"", "a", "b", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(Utils::ReplaceFirstOccurance(c.text, c.search, c.replace), c.expected)
            << c.text << " / " << c.search << " / " << c.replace;
}

// ---- scene helpers

TEST_F(UtilsSceneTest, ToggleParticleSystemActivatesOnlyWhenSwitchingOn) {
    std::vector<engine::Ref<engine::ParticleEffect>> effects;
    for (const char* name : {"a", "b"}) {
        engine::SceneObject& o = world.CreateObject(name);
        effects.emplace_back(&o.AddComponent<engine::ParticleEffect>());
        o.SetActive(false);
    }
    effects.insert(effects.begin() + 1, engine::Ref<engine::ParticleEffect>());  // an empty slot is skipped

    Utils::ToggleParticleSystem(effects, true);
    for (const auto& e : effects)
        if (e) {
            EXPECT_TRUE(e->Object().ActiveSelf());
            EXPECT_TRUE(e->emissionEnabled);
        }
    Utils::ToggleParticleSystem(effects, false);
    for (const auto& e : effects)
        if (e) {
            EXPECT_TRUE(e->Object().ActiveSelf()) << "switching off leaves the objects active";
            EXPECT_FALSE(e->emissionEnabled);
        }

    // The empty slot was inserted at index 1, so slot 0 still holds "a" and Get() returns a live
    // object. A plain array of raw pointers with a null entry is accepted too.
    engine::ParticleEffect* raw[] = {effects[0].Get(), nullptr};
    raw[0]->Object().SetActive(false);
    Utils::ToggleParticleSystem(raw, true);
    EXPECT_TRUE(raw[0]->Object().ActiveSelf());
}

TEST_F(UtilsSceneTest, ChangeLayerRecursivelyReachesInactiveDescendants) {
    engine::SceneObject& root = Place(R"({"name": "root", "children": [
        {"name": "child", "active": false, "children": [{"name": "grandchild"}]}, {"name": "second"}]})");
    engine::SceneObject& other = world.CreateObject("other");
    const int layer = engine::Layers::NameToLayer("Multiplier");
    // Objects start on layer 0, so only a number above it makes the change visible and lets the
    // untouched object serve as a contrast.
    ASSERT_GT(layer, 0);

    Utils::ChangeLayerRecursively(&root, layer);
    for (const char* name : {"root", "child", "grandchild", "second"})
        EXPECT_EQ(Named(name).Layer(), layer) << name;
    EXPECT_EQ(other.Layer(), 0);

    Utils::ChangeLayerRecursively(&root, 1 << layer);  // a mask, not a layer number: refused
    EXPECT_EQ(root.Layer(), layer);
    EXPECT_TRUE(engine::Log::Contains("is not a layer number"));

    Utils::ChangeLayerRecursively(nullptr, layer);  // nothing to do
    engine::Ref<engine::SceneObject> gone(&other);
    world.Destroy(other);
    Frames(1);
    Utils::ChangeLayerRecursively(gone, layer);
}

TEST_F(UtilsSceneTest, StartAnimationFromRandomFramePlaysFromADrawnTime) {
    using Start = void (*)(engine::Animator&, std::string_view, int);
    const Start starts[] = {&Utils::StartAnimationFromRandomFrame,
                            &AnimatorExtensions::StartAnimationFromRandomFrame};
    for (Start start : starts) {
        engine::Animator& animator = world.CreateObject("animated").AddComponent<engine::Animator>();
        engine::Random::Seed(11);
        // The draw the helper is expected to repeat after the reseed and use as the normalised
        // start time. The last argument, 2, picks the slot that both getters read.
        const float t = engine::Random::Value();
        engine::Random::Seed(11);
        start(animator, "Walk", 2);
        EXPECT_EQ(animator.CurrentState(2), "Walk");
        EXPECT_FLOAT_EQ(animator.StartNormalizedTime(2), t);
    }
}

TEST_F(UtilsSceneTest, IsPointerOnUIMatchesOnlyTheUILayer) {
    Place(R"({"name": "canvas", "components": [{"type": "Canvas"}, {"type": "RectNode"}], "children": [
        {"name": "button", "layer": "UI", "node": {"position": [-200, 0, 0]},
         "components": [{"type": "RectNode"}, {"type": "Image"}]},
        {"name": "decor", "node": {"position": [200, 0, 0]},
         "components": [{"type": "RectNode"}, {"type": "Image"}]}]})");
    struct Case {
        engine::Vec2 pointer;
        bool expected;
    };
    // The canvas centre lies at (540, 960), so offsets of -200 and 200 put the button at x = 340
    // and the decor at x = 740. The decor is under the pointer too but not on the UI layer, and
    // (540, 100) meets neither.
    const Case cases[] = {{{340, 960}, true}, {{740, 960}, false}, {{540, 100}, false}};
    for (const Case& c : cases) {
        world.GetInput().MovePointer(c.pointer);
        Frames(1);
        EXPECT_EQ(Utils::IsPointerOnUI(), c.expected) << c.pointer.x << ", " << c.pointer.y;
    }
}

// ---- time scale

class UtilsTimeScaleTest : public TestWorld {};

TEST_F(UtilsTimeScaleTest, TakesEffectAtTheFirstTweenUpdateWithMatchingPhysicsStep) {
    for (float scale : {0.5f, 0.3f, 0.15f, 1.0f}) {
        // The second argument is the length of the change and the third the delay, in seconds.
        // Even with both at 0 the change is left to a tween, so the clock keeps its old scale
        // until the next frame.
        Utils::ChangeTimeScale(scale, 0, 0);
        if (scale != 1.0f) {
            EXPECT_NE(world.GetClock().timeScale, scale) << "not inside the call";
        }
        Frames(1);
        EXPECT_FLOAT_EQ(world.GetClock().timeScale, scale);
        // The physics step shrinks with the scale, 0.02 * 0.5 = 0.01, so the number of steps per
        // real second stays the same.
        EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, 0.02f * scale);
    }
}

TEST_F(UtilsTimeScaleTest, LaterCallInTheSameFrameWins) {
    Utils::ChangeTimeScale(0.5f, 0, 0);
    Utils::ChangeTimeScale(0.3f, 0, 0);
    Frames(2);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 0.3f);
    EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, 0.006f);
}

TEST_F(UtilsTimeScaleTest, TweensLinearlyInRealTimeAfterTheDelay) {
    Utils::ChangeTimeScale(0.5f, 1.0f, 0.5f);
    const engine::TweenId tween = Utils::TimeScaleTween();
    EXPECT_TRUE(tween);
    Frames(27);  // 0.45 s: still waiting
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 1.0f);
    Frames(18);  // 0.75 s of real time, a quarter into the change, though game time runs slower now
    // (0.75 - 0.5) / 1.0 = 0.25 of the way from 1 to 0.5, which is 1 - 0.25 * 0.5 = 0.875.
    EXPECT_NEAR(world.GetClock().timeScale, 0.875f, 1e-3f);
    EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, world.GetClock().timeScale * 0.02f);
    Frames(50);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 0.5f);
    EXPECT_FLOAT_EQ(world.GetClock().fixedDeltaTime, 0.01f);
    EXPECT_FALSE(Utils::TimeScaleTween()) << "the finished tween is no longer the running one";

    // A new change replaces one in progress, starting from the scale reached.
    Utils::ChangeTimeScale(1.0f, 1.0f, 0);
    Frames(30);
    Utils::ChangeTimeScale(0.25f, 0, 0);
    Frames(1);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 0.25f);
    // Long enough for the replaced one-second tween to have reached 1.0 had it kept running.
    Frames(60);
    EXPECT_FLOAT_EQ(world.GetClock().timeScale, 0.25f) << "the replaced tween no longer runs";
}

}  // namespace
}  // namespace Vellicor
