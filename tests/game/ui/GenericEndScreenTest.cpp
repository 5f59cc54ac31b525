/*
 * Builds a complete end screen from inline JSON, shows it, and steps the world at 60 frames a
 * second to compare what is on screen with tables of expected values. The win and lose tables
 * drive one parameterised test, while smaller tests cover the scrolling shine, a screen with few
 * parts assigned, the level's look and the text formatting. The fixture's canvas pointer is the
 * shared state: lookups by name search below it, so a scene has to be built before any part is
 * read. Time counts from ShowEndScreen, which sets the texts and the starting alpha at once and
 * leaves the rest to the following frames.
 */
#include "game/ui/GenericEndScreen.h"

#include <cmath>
#include <string>
#include <vector>

#include "game/economy/CurrencyManager.h"
#include "game/ui/ScrollingUVs.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using nlohmann::json;

// With no component the reference stands for the scene object itself, as for the button and the
// confetti. With one it stands for that component on the object. The id has to match an "id" in
// the same scene, which is separate from the "name" the tests search by.
json Ref(const char* id, const char* component = nullptr) {
    json r = {{"ref", id}};
    if (component) r["component"] = component;
    return r;
}

// An end screen set up as the choreography expects: inactive, banner off to the left, button at
// scale 0, banner and earnings transparent, glow inactive but visible, confetti inactive, shine
// disabled.
json EndScreenScene(bool isWin) {
    // isWinScreen is the only value that differs between the two scenes. Both share the whole
    // layout below, so differences in timing come from the component.
    json fields = {{"_confetti", Ref("confetti")},
                   {"isWinScreen", isWin},
                   {"headerText", Ref("header", "TextLabel")},
                   {"interactionButton", Ref("button")},
                   {"moneyEarnedTransform", Ref("money", "RectNode")},
                   {"moneyEarnedText", Ref("moneyText", "TextLabel")},
                   {"_rootCanvasGroup", Ref("screen", "CanvasGroup")},
                   {"_banner", Ref("banner", "RectNode")},
                   {"_bannerCanvasGroup", Ref("banner", "CanvasGroup")},
                   {"_scaleContainer", Ref("container")},
                   {"_glow", Ref("glow", "Image")},
                   {"_scrollingShine", Ref("shine", "Vellicor::ScrollingUVs")},
                   {"_moneyEarnedCanvasGroup", Ref("money", "CanvasGroup")},
                   {"_titleText", Ref("title", "TextLabel")},
                   {"_bannerImage", Ref("banner", "Image")},
                   {"_multiplierBadge", Ref("badge")},
                   {"_multiplierText", Ref("badgeText", "TextLabel")}};
    // The title "OWN" and the colour (0.1, 0.2, 0.3) are unlike anything a level's look supplies,
    // so the look test can tell a kept value from a replaced one.
    json banner = {
        {"id", "banner"},
        {"name", "Banner"},
        {"components",
         {{{"type", "RectNode"}, {"fields", {{"anchoredPosition", {-1200, 0}}}}},
          {{"type", "CanvasGroup"}, {"fields", {{"alpha", 0}}}},
          {{"type", "Image"}, {"fields", {{"color", {0.1, 0.2, 0.3, 1}}}}}}},
        {"children",
         {{{"id", "title"},
           {"name", "Title"},
           {"components", {{{"type", "RectNode"}}, {{"type", "TextLabel"}, {"fields", {{"text", "OWN"}}}}}}},
          {{"id", "badge"},
           {"name", "Badge"},
           {"active", false},
           {"children",
            {{{"id", "badgeText"},
              {"name", "BadgeText"},
              {"components", {{{"type", "RectNode"}}, {{"type", "TextLabel"}}}}}}}},
          {{"id", "shine"},
           {"name", "Shine"},
           {"components",
            {{{"type", "RectNode"}},
             {{"type", "Image"}},
             {{"type", "Vellicor::ScrollingUVs"}, {"enabled", false}}}}}}}};
    // The image keeps an alpha of 0.8 although its object is inactive. The win fades it from there
    // to 0, while the lose samples expect 0.8 to the end.
    json glow = {{"id", "glow"},
                 {"name", "Glow"},
                 {"active", false},
                 {"components",
                  {{{"type", "RectNode"}}, {{"type", "Image"}, {"fields", {{"color", {1, 1, 1, 0.8}}}}}}}};
    // The width of 500 is a placeholder that the fitted text must replace; the choreography test
    // checks that it has gone.
    json money = {{"id", "money"},
                  {"name", "Money"},
                  {"components",
                   {{{"type", "RectNode"}, {"fields", {{"sizeDelta", {500, 80}}}}},
                    {{"type", "CanvasGroup"}, {"fields", {{"alpha", 0}}}}}},
                  {"children",
                   {{{"id", "moneyText"},
                     {"name", "MoneyText"},
                     {"components", {{{"type", "RectNode"}}, {{"type", "TextLabel"}}}}}}}};
    // Banner and glow sit inside the container, so they scale with its pop. Header, earnings,
    // button and confetti are its siblings and keep their own scale.
    json screen = {{"id", "screen"},
                   {"name", "Screen"},
                   {"active", false},
                   {"components",
                    {{{"type", "RectNode"}},
                     {{"type", "CanvasGroup"}},
                     {{"type", "Vellicor::GenericEndScreen"}, {"fields", fields}}}},
                   {"children",
                    {{{"id", "container"},
                      {"name", "Container"},
                      {"components", {{{"type", "RectNode"}}}},
                      {"children", {banner, glow}}},
                     {{"id", "header"},
                      {"name", "Header"},
                      {"components", {{{"type", "RectNode"}}, {{"type", "TextLabel"}}}}},
                     money,
                     {{"id", "button"},
                      {"name", "Button"},
                      {"node", {{"scale", {0, 0, 0}}}},
                      {"components", {{{"type", "RectNode"}}}}},
                     {{"id", "confetti"}, {"name", "Confetti"}, {"active", false}}}}};
    return {{"name", "Canvas"},
            {"components", {{{"type", "Canvas"}}, {{"type", "RectNode"}}}},
            {"children", {screen}}};
}

class GenericEndScreenTest : public TestWorld {
  protected:
    // Throws instead of using ASSERT_TRUE, which needs a function returning void. The call
    // overwrites canvas without destroying the previous scene, so a test that builds several has
    // to destroy each one itself.
    GenericEndScreen& MakeScreen(bool isWin) {
        canvas = Build(EndScreenScene(isWin));
        if (!canvas) throw std::runtime_error("end screen scene did not build");
        return *FindBelow(*canvas, "Screen")->GetComponent<GenericEndScreen>();
    }
    // Finds inactive objects too, which the tests need because the screen, badge, glow and
    // confetti all start switched off. The result is dereferenced unchecked, so canvas must be set
    // and the name must exist.
    engine::SceneObject& Part(const char* name) { return *FindBelow(*canvas, name); }
    template <class T>
    T& Get(const char* name) {
        return *Part(name).GetComponent<T>();
    }

    engine::SceneObject* canvas = nullptr;
};

// The state sampled after a number of 1/60 s frames; NaN skips a value.
struct Sample {
    // Counted from ShowEndScreen, not from the previous row. Rows have to be in ascending order,
    // since the test steps by the difference between neighbours.
    int frame;
    float rootAlpha, bannerX, containerScale, glowAlpha, bannerAlpha, buttonScale, moneyAlpha;
    // The earnings have a tolerance of their own because on a win their fade can begin a frame
    // early or late.
    float moneyTolerance;
    bool glowActive, confettiActive, shineEnabled;
    // Running totals, not counts since the last row, so a 1 repeated down the table also shows
    // that the haptic fired just once.
    size_t successHaptics, failureHaptics;
};

// The test is made with isnan because NaN compares unequal even to itself. The frame number in the
// message tells which row failed.
void ExpectNear(float actual, float expected, float tolerance, const char* what, int frame) {
    if (std::isnan(expected)) return;
    EXPECT_NEAR(actual, expected, tolerance) << what << " at frame " << frame;
}

constexpr float kSkip = NAN;

// The values fit this timeline: the root fades in over 0.3 s, the banner slides in until 0.6 s,
// and the container grows to 1.15 by 0.8 s, then settles over 0.35 s, or 21 frames. Frame 49 is
// one frame into that settling, so the scale is 1 + 0.15 x 20/21 = 1.142857, the glow 0.8 x 20/21
// = 0.761905 and the banner alpha 1/21 = 0.047619. Glow, confetti and haptic arrive with the peak,
// the shine when the pop has settled at 1.15 s.
const std::vector<Sample> kWinSamples = {
    // frame root banner scale glow bannerA button money tol glow confetti shine success failure
    {9, 0.5f, -1200, 1, 0.8f, 0, 0, 0, 1e-3f, false, false, false, 0, 0},
    {27, 1, -300, 1, 0.8f, 0, 0, 0, 1e-3f, false, false, false, 0, 0},
    {42, 1, 0, 1.075f, 0.8f, 0, 0, 0, 1e-3f, false, false, false, 0, 0},
    {47, 1, 0, 1.1375f, 0.8f, 0, 0, 0, 1e-3f, false, false, false, 0, 0},  // just before the pop
    {49, 1, 0, 1.142857f, 0.761905f, 0.047619f, 0, 0, 1e-3f, true, true, false, 1, 0},
    {57, 1, 0, 1.085714f, 0.457143f, 0.428571f, 0, 0, 1e-3f, true, true, false, 1, 0},
    // The earnings fade is a tween of its own, begun by a callback: allow it a frame either way.
    {78, 1, 0, 1, 0, 1, 0, 0.78f, 0.07f, true, true, true, 1, 0},
    {90, 1, 0, 1, 0, 1, 0, 1, 1e-3f, true, true, true, 1, 0},
    {108, 1, 0, 1, 0, 1, 1.087698f, 1, 1e-3f, true, true, true, 1, 0},
    {116, kSkip, kSkip, kSkip, kSkip, kSkip, 1.004791f, kSkip, 1e-3f, true, true, true, 1, 0},
    {118, 1, 0, 1, 0, 1, 1, 1, 1e-4f, true, true, true, 1, 0},  // fully grown by 1.95 s
};

// A loss has no build-up: the container jumps to 1.15 at 0.65 s and settles by 1 s. The banner
// slides from 0.3 s to 0.65 s, slowing down: at frame 25 a third of the time has passed, leaving
// (2/3)² x 1200 = 533.333. The earnings fade in alongside it instead of after the pop. Glow,
// confetti and shine stay off, and the haptic is the failure one.
const std::vector<Sample> kLoseSamples = {
    {9, 0.5f, -1200, 1, 0.8f, 0, 0, 0, 1e-3f, false, false, false, 0, 0},
    {25, 1, -533.333f, 1, 0.8f, 0, 0, 0.715556f, 1e-3f, false, false, false, 0, 0},
    {34, 1, -68.027f, 1, 0.8f, 0, 0, 1, 1e-3f, false, false, false, 0, 0},  // earnings in by 0.55 s
    {38, 1, -2.721f, 1, 0.8f, 0, 0, 1, 1e-3f, false, false, false, 0, 0},
    {40, 1, 0, 1.142857f, 0.8f, 0.047619f, 0, 1, 1e-3f, false, false, false, 0, 1},  // the jump at 0.65 s
    {51, 1, 0, 1.064286f, 0.8f, 0.571429f, 0, 1, 1e-3f, false, false, false, 0, 1},
    {62, 1, 0, 1, 0.8f, 1, 0, 1, 1e-3f, false, false, false, 0, 1},
    {100, 1, 0, 1, 0.8f, 1, 1.098937f, 1, 1e-3f, false, false, false, 0, 1},
    {107, kSkip, kSkip, kSkip, kSkip, kSkip, 1.004791f, kSkip, 1e-3f, false, false, false, 0, 1},
    {109, 1, 0, 1, 0.8f, 1, 1, 1, 1e-4f, false, false, false, 0, 1},  // fully grown by 1.8 s
};

struct ScreenCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* name;
    bool isWin;
    int level;
    double coins;
    const char* header;
    const char* earnings;
    const std::vector<Sample>* samples;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the struct's raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.name;
}

// A class of its own, because the TEST_F tests on GenericEndScreenTest run without a parameter.
class EndScreenChoreographyTest : public GenericEndScreenTest,
                                  public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(EndScreenChoreographyTest, SampledStateFollowsTheTimeline) {
    const ScreenCase& c = GetParam();
    GenericEndScreen& screen = MakeScreen(c.isWin);
    EXPECT_FALSE(Part("Screen").ActiveSelf());

    // The object is still inactive at this point, so the call itself has to switch it on. The
    // texts are checked before any frame is stepped and so must be set within the call.
    screen.ShowEndScreen(c.level, c.coins);
    EXPECT_TRUE(Part("Screen").ActiveSelf());
    EXPECT_EQ(Get<engine::TextLabel>("Header").Text(), c.header);
    EXPECT_EQ(Get<engine::TextLabel>("MoneyText").Text(), c.earnings);
    EXPECT_EQ(Get<engine::CanvasGroup>("Screen").alpha, 0.0f);  // set at once, before any frame
    // The earnings box was fitted to the new text.
    EXPECT_EQ(Get<engine::RectNode>("Money").sizeDelta.x,
              Get<engine::TextLabel>("MoneyText").PreferredSize().x);
    // Guards the comparison above: it shows that the width really changed from the one authored in
    // the scene.
    EXPECT_NE(Get<engine::RectNode>("Money").sizeDelta.x, 500.0f);

    int frame = 0;
    for (const Sample& s : *c.samples) {
        // Steps only the remaining frames, for instance 27 - 9 = 18 for the second row, so the
        // whole table plays in one continuous run.
        world.StepFrames(s.frame - frame);
        frame = s.frame;
        ExpectNear(Get<engine::CanvasGroup>("Screen").alpha, s.rootAlpha, 1e-3f, "root alpha", frame);
        ExpectNear(Get<engine::RectNode>("Banner").AnchoredPosition().x, s.bannerX, 0.05f, "banner x", frame);
        ExpectNear(Part("Container").Node().LocalScale().x, s.containerScale, 1e-3f, "container scale",
                   frame);
        ExpectNear(Part("Container").Node().LocalScale().y, s.containerScale, 1e-3f, "container scale y",
                   frame);
        ExpectNear(Get<engine::Image>("Glow").Alpha(), s.glowAlpha, 1e-3f, "glow alpha", frame);
        ExpectNear(Get<engine::CanvasGroup>("Banner").alpha, s.bannerAlpha, 1e-3f, "banner alpha", frame);
        ExpectNear(Part("Button").Node().LocalScale().x, s.buttonScale, 1e-3f, "button scale", frame);
        ExpectNear(Part("Button").Node().LocalScale().z, s.buttonScale, 1e-3f, "button scale z", frame);
        ExpectNear(Get<engine::CanvasGroup>("Money").alpha, s.moneyAlpha, s.moneyTolerance, "earnings alpha",
                   frame);
        // The flags and haptic counts are compared in every row, including those whose floats are
        // mostly kSkip.
        EXPECT_EQ(Part("Glow").ActiveSelf(), s.glowActive) << "frame " << frame;
        EXPECT_EQ(Part("Confetti").ActiveSelf(), s.confettiActive) << "frame " << frame;
        EXPECT_EQ(Get<ScrollingUVs>("Shine").Enabled(), s.shineEnabled) << "frame " << frame;
        EXPECT_EQ(CountHaptics(engine::HapticType::Success), s.successHaptics) << "frame " << frame;
        EXPECT_EQ(CountHaptics(engine::HapticType::Failure), s.failureHaptics) << "frame " << frame;
    }
    EXPECT_EQ(Part("Banner").Node().LocalScale(), engine::Vec3(1));  // only the container pops
}

// The lose case pays 0 coins, which checks that the earnings line still appears as "+0" instead of
// being left empty.
INSTANTIATE_TEST_SUITE_P(
    Screens, EndScreenChoreographyTest,
    ::testing::Values(ScreenCase{"Win", true, 7, 120, "LEVEL 7\nCOMPLETED", "+120 <sprite=0>", &kWinSamples},
                      ScreenCase{"Lose", false, 1, 0, "LEVEL 1\nFAILED", "+0 <sprite=0>", &kLoseSamples}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenericEndScreenTest, ShineScrollsOnceTheWinPopSettles) {
    GenericEndScreen& screen = MakeScreen(true);
    screen.ShowEndScreen(1, 10);
    // 68 frames are 1.133 s, one frame short of the 69 that make 1.15 s.
    world.StepFrames(68);  // just before 1.15 s
    EXPECT_EQ(Get<ScrollingUVs>("Shine").Offset(), engine::Vec2(0));
    world.StepFrames(62);
    // 130 frames in all are 2.167 s, so the shine has scrolled for about one second. The bound of
    // 0.9 leaves room for a late start of a few frames.
    EXPECT_GT(Get<ScrollingUVs>("Shine").Offset().x, 0.9f);
    // The offset must also reach the image's material, or the component would count without
    // anything moving on screen.
    EXPECT_EQ(Get<engine::Image>("Shine").GetMaterial()->GetTextureOffset("_MainTex"),
              Get<ScrollingUVs>("Shine").Offset());
}

TEST_F(GenericEndScreenTest, ScreenWithoutItsPartsStillKeepsTheButtonTiming) {
    // Every other reference stays unset, so the sequence has to skip the missing parts without
    // shortening the delays they would have filled.
    json fields = {{"isWinScreen", true}, {"interactionButton", Ref("button")}};
    canvas = Build(
        {{"name", "Canvas"},
         {"children",
          {{{"name", "Screen"},
            {"active", false},
            {"components", {{{"type", "Vellicor::GenericEndScreen"}, {"fields", fields}}}},
            {"children", {{{"id", "button"}, {"name", "Button"}, {"node", {{"scale", {0, 0, 0}}}}}}}}}}});
    ASSERT_TRUE(canvas);
    FindBelow(*canvas, "Screen")->GetComponent<GenericEndScreen>()->ShowEndScreen(2, 5);
    // The same frames as at the end of the win table: at 116 the button is still slightly above
    // full size from its overshoot, and at 118, 1.967 s, it has settled.
    world.StepFrames(116);
    EXPECT_GT(Part("Button").Node().LocalScale().x, 1.0f);
    world.StepFrames(2);
    EXPECT_NEAR(Part("Button").Node().LocalScale().x, 1.0f, 1e-4f);
    EXPECT_EQ(CountHaptics(engine::HapticType::Success), 1u);
}

// The level's look picks the title and the banner's colour; a win of a level that shows its
// multiplier shows the wallet's in the badge.
TEST_F(GenericEndScreenTest, LevelsLookPicksTitleColourAndMultiplier) {
    // own repeats the banner colour written in EndScreenScene, so the two have to be changed
    // together.
    const engine::Color own(0.1f, 0.2f, 0.3f, 1), win(0, 1, 0, 1), lose(1, 0, 0, 1);
    struct Case {
        const char* what;
        bool isWin, withLook, showMultiplier;
        int multiplier;
        const char* loseTitle;
        engine::Color loseColor;
        const char* title;
        engine::Color banner;
        const char* badge;  // null: hidden
    };
    // The multiplier is 6 even where no badge is expected, except in the x1 case. A hidden badge
    // there is thus due to the missing look, the flag or the loss, not to the wallet's value.
    const Case cases[] = {
        {"no look: the screen's own", true, false, false, 6, "LOST", lose, "OWN", own, nullptr},
        {"win", true, true, false, 6, "LOST", lose, "WON", win, nullptr},
        {"win with its multiplier", true, true, true, 6, "LOST", lose, "WON", win, "x6"},
        {"win at x1: no badge", true, true, true, 1, "LOST", lose, "WON", win, nullptr},
        {"loss never shows it", false, true, true, 6, "LOST", lose, "LOST", lose, nullptr},
        {"empty title and clear colour keep the own", false, true, false, 6, "", engine::Color::Clear(),
         "OWN", own, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GenericEndScreen& screen = MakeScreen(c.isWin);
        engine::SceneObject* look = nullptr;
        if (c.withLook) {
            json fields = {{"winTitle", "WON"},
                           {"winColor", {0, 1, 0, 1}},
                           {"loseTitle", c.loseTitle},
                           {"loseColor", {c.loseColor.r, c.loseColor.g, c.loseColor.b, c.loseColor.a}},
                           {"showMultiplier", c.showMultiplier}};
            look = Build({{"name", "Hud"},
                          {"components", {{{"type", "Vellicor::EndScreenLook"}, {"fields", fields}}}}});
            ASSERT_TRUE(look);
        }
        // The look and the wallet both exist before ShowEndScreen, whose results are read straight
        // away with no frame stepped.
        engine::SceneObject& walletObject = world.CreateObject("Wallet");
        walletObject.AddComponent<CurrencyManager>().multiplier = c.multiplier;
        screen.ShowEndScreen(3, 10);
        EXPECT_EQ(Get<engine::TextLabel>("Title").Text(), c.title);
        EXPECT_EQ(Get<engine::Image>("Banner").color, c.banner);
        EXPECT_EQ(Part("Badge").ActiveSelf(), c.badge != nullptr);
        if (c.badge) {
            EXPECT_EQ(Get<engine::TextLabel>("BadgeText").Text(), c.badge);
        }
        // Everything built for a case goes before the next one starts. A leftover look or wallet
        // would stay in the same world and could supply its title or multiplier to a later case.
        world.DestroyImmediate(*canvas);
        if (look) world.DestroyImmediate(*look);
        world.DestroyImmediate(walletObject);
    }
    EXPECT_EQ(GenericEndScreen::MultiplierText(12), "x12");
    // Zero gives an empty text, not "x0".
    EXPECT_EQ(GenericEndScreen::MultiplierText(0), "");
}

struct EarningsCase {
    double coins;
    const char* text;
};

// A plain TEST, since the text functions are static and need neither a world nor a screen.
TEST(GenericEndScreenText, EarningsLineShowsWholeAmountsAsPlainDigits) {
    // INT64_MAX is 9223372036854775807, which a double cannot hold, so the conversion rounds it up
    // to 2^63 and the expected text ends in 808. 1e15 must not turn into exponent notation,
    // fractions are kept, and a negative amount shows its minus without a plus.
    const EarningsCase cases[] = {
        {120, "+120 <sprite=0>"},
        {0, "+0 <sprite=0>"},
        {1e15, "+1000000000000000 <sprite=0>"},
        {static_cast<double>(INT64_MAX), "+9223372036854775808 <sprite=0>"},
        {12.5, "+12.5 <sprite=0>"},
        {-5, "-5 <sprite=0>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenericEndScreen::EarningsText(c.coins), c.text) << c.coins;
    EXPECT_EQ(GenericEndScreen::HeaderText(12, true), "LEVEL 12\nCOMPLETED");
    EXPECT_EQ(GenericEndScreen::HeaderText(12, false), "LEVEL 12\nFAILED");
}

}  // namespace
}  // namespace Vellicor::testing
