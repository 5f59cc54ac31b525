/*
 * Checks the interface layer: sliders, images, text, canvas scaling, hit tests, buttons, pointer
 * events, layout and loading from data. The fixture gives each test a world with one canvas on a
 * 1080 x 1920 screen, with y growing upwards, so expected positions can be worked out by hand.
 * Tests place elements, change fields or feed the pointer through the world's Input, usually step
 * the world, and read back rectangles, hits or callbacks. Platform, Screen and Log are reached
 * through static calls, so the fixture sets them up before each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Platform.h"

using namespace engine;

namespace {

// GoogleTest builds a new fixture for each test, so the world and canvas are not shared. State
// behind the static calls would outlive a test, which is why SetUp and TearDown both reset the
// platform and TearDown turns the log echo back on.
class InterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::Reset();
        Screen::SetSize(1080, 1920);
        Log::SetEcho(false);
        Log::Clear();
        canvas = &world.CreateObject("Canvas");
        canvas->AddComponent<RectNode>();
        canvas->AddComponent<Canvas>();
    }
    void TearDown() override {
        Platform::Reset();
        Log::SetEcho(true);
    }

    // An element centred at a screen point (the canvas spans the screen, so local = screen - centre).
    SceneObject& Element(const char* name, Vec2 centre, Vec2 size, SceneObject* parent = nullptr) {
        // The centre is a world position even when a parent is given, not an offset from that
        // parent. The size goes into sizeDelta, which is the full size only while the anchors meet
        // in one point; tests that stretch an element change its anchors afterwards.
        SceneObject& o = world.CreateObject(name, &(parent ? parent : canvas)->Node());
        auto& r = o.AddComponent<RectNode>();
        r.sizeDelta = size;
        o.Node().SetPosition(Vec3(centre, 0));
        return o;
    }
    // The Image is what makes the element something the pointer can hit; a bare Element has only a
    // rectangle.
    SceneObject& ImageAt(const char* name, Vec2 centre, Vec2 size, SceneObject* parent = nullptr) {
        SceneObject& o = Element(name, centre, size, parent);
        o.AddComponent<Image>();
        return o;
    }
    // Takes two steps: the press is handled at `down`, then the move and release together at `up`.
    // Taps within one frame are fed by hand in the tests that need them.
    void Tap(Vec2 down, Vec2 up) {
        world.GetInput().PressPointer(down);
        world.Step(1.0f / 60.0f);
        world.GetInput().MovePointer(up);
        world.GetInput().ReleasePointer();
        world.Step(1.0f / 60.0f);
    }
    InterfaceSystem& System() { return InterfaceSystem::Of(world); }

    World world;
    SceneObject* canvas = nullptr;
};

// ---- Slider ----

TEST_F(InterfaceTest, SliderKeepsItsValueInRange) {
    struct Step {
        const char* what;
        float min, max;
        bool whole;
        float set;
        float expected;
    };
    // The steps run in order on one slider, so each starts from the range and value the one before
    // it left. Whole numbers round first to the nearest, 6.6 to 7, and still obey the range, 42 to
    // 10. With the reversed range 10 to 0, a set of 20 stops at the larger end, 10.
    const std::vector<Step> steps{
        {"inside", 0, 10, false, 4.5f, 4.5f},
        {"above", 0, 10, false, 12, 10},
        {"below", 0, 10, false, -3, 0},
        {"max lowered under the value", 0, 3, false, 3, 3},
        {"whole numbers round", 0, 10, true, 6.6f, 7},
        {"whole numbers clamp", 0, 10, true, 42, 10},
        {"reversed range stays between", 10, 0, false, 20, 10},
    };
    auto& s = world.CreateObject("slider").AddComponent<Slider>();
    std::vector<float> heard;
    s.onValueChanged.push_back([&](float v) { heard.push_back(v); });
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        s.SetWholeNumbers(k.whole);
        s.SetMinValue(k.min);
        s.SetMaxValue(k.max);
        s.SetValue(k.set);
        EXPECT_EQ(s.Value(), k.expected);
    }
    // Narrowing the range moves the value with it.
    s.SetWholeNumbers(false);
    s.SetMinValue(0);
    s.SetMaxValue(100);
    s.SetValue(80);
    s.SetMaxValue(50);
    EXPECT_EQ(s.Value(), 50);
    s.SetMinValue(70);
    EXPECT_EQ(s.Value(), 50);  // min above max: anything between the two is kept
    // The range is in order again, 70 to 90, so the 50 kept until now is pulled up to 70.
    s.SetMaxValue(90);
    EXPECT_EQ(s.Value(), 70);
    // Widening the range leaves the value alone: 70 in 0 to 100 gives the normalized 0.7.
    s.SetMinValue(0);
    s.SetMaxValue(100);
    EXPECT_EQ(s.NormalizedValue(), 0.7f);
    // The changes above were heard too, so the list is emptied before checking that these two
    // calls stay silent.
    heard.clear();
    s.SetValue(70);  // no change, nothing heard
    s.SetValueWithoutNotify(10);
    EXPECT_TRUE(heard.empty());
    // NaN compares false with both bounds, so a plain clamp could let it through. The 10 set
    // without notice must remain.
    s.SetValue(std::nanf(""));
    EXPECT_EQ(s.Value(), 10);
}

// The fill has no size of its own; its width comes from the anchors that the slider moves. A value
// of 1 on a maximum of 4 covers a quarter of the bar, 100 of 400, starting at 540 - 200 = 340.
TEST_F(InterfaceTest, SliderFillFollowsTheValue) {
    SceneObject& bar = Element("bar", {540, 960}, {400, 40});
    SceneObject& fillObject = Element("fill", {540, 960}, {0, 0}, &bar);
    auto& fill = *fillObject.GetComponent<RectNode>();
    fill.pivot = {0, 0.5f};
    fill.anchorMin = {0, 0};
    fill.anchorMax = {1, 1};
    auto& s = bar.AddComponent<Slider>();
    s.fillRect = &fill;
    s.SetMaxValue(4);
    s.SetValue(1);
    world.Step(1.0f / 60.0f);
    const Rect r = fill.ScreenRect();
    EXPECT_NEAR(r.Size().x, 100, 1e-3f);
    EXPECT_NEAR(r.min.x, 340, 1e-3f);  // grows from the bar's left edge
    EXPECT_NEAR(r.Size().y, 40, 1e-3f);
}

// ---- Images ----

TEST_F(InterfaceTest, FillAmountIsClamped) {
    auto& img = *ImageAt("img", {100, 100}, {10, 10}).GetComponent<Image>();
    img.SetFillAmount(1.5f);
    EXPECT_EQ(img.FillAmount(), 1.0f);
    img.SetFillAmount(-1);
    EXPECT_EQ(img.FillAmount(), 0.0f);
    img.SetFillAmount(0.25f);
    // NaN is ignored rather than clamped to either end, so the 0.25 stays.
    img.SetFillAmount(std::nanf(""));
    EXPECT_EQ(img.FillAmount(), 0.25f);
}

// ---- Text ----

TEST_F(InterfaceTest, RichTextTagsAreParsed) {
    // `first` and `count` are in characters, not bytes, and a sprite takes up one character
    // although it adds nothing to the text.
    struct Link {
        std::string id, text;
        int first, count;
    };
    // `characters` counts sprites while `plain` leaves them out: "+250 <sprite=0>" has 5 plain
    // characters and 6 in all.
    struct Case {
        const char* text;
        const char* plain;
        std::vector<int> sprites;
        std::vector<Link> links;
        int characters;
    };
    // In the case with two links, the first covers A, the sprite and B, so it has 3 characters but
    // the text "AB"; the second is never closed and runs to the end of the text. An unknown tag,
    // or a sprite whose index is no number, stays as ordinary text. The accented letter is two
    // bytes but one character, so the link after "caf\xC3\xA9 " starts at 5. A line break counts
    // as a character too.
    const std::vector<Case> cases{
        {"+250 <sprite=0>", "+250 ", {0}, {}, 6},
        {"<sprite=\"3\"><sprite index=12>x", "x", {3, 12}, {}, 3},
        {"Read <link=\"https://a.example/t\">terms</link> now",
         "Read terms now",
         {},
         {{"https://a.example/t", "terms", 5, 5}},
         14},
        {"<link=a>A<sprite=1>B</link><link=\"b\">C", "ABC", {1}, {{"a", "AB", 0, 3}, {"b", "C", 3, 1}}, 4},
        {"<b>bold</b> <color=#FF0000>red</color>", "bold red", {}, {}, 8},
        {"1 < 2 <unknown> <sprite=x>", "1 < 2 <unknown> <sprite=x>", {}, {}, 26},
        {"two\nlines", "two\nlines", {}, {}, 9},
        {"caf\xC3\xA9 <link=e>\xE2\x82\xAC</link>",
         "caf\xC3\xA9 \xE2\x82\xAC",
         {},
         {{"e", "\xE2\x82\xAC", 5, 1}},
         6},
    };
    auto& label = Element("label", {540, 960}, {800, 200}).AddComponent<TextLabel>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label.SetText(c.text);
        EXPECT_EQ(label.PlainText(), c.plain);
        EXPECT_EQ(label.SpriteIndices(), c.sprites);
        EXPECT_EQ(label.CharacterCount(), c.characters);
        // An ASSERT, because the loop below indexes Links() by the expected count.
        ASSERT_EQ(label.Links().size(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i) {
            EXPECT_EQ(label.Links()[i].id, c.links[i].id);
            EXPECT_EQ(label.Links()[i].text, c.links[i].text);
            EXPECT_EQ(label.Links()[i].firstCharacter, c.links[i].first);
            EXPECT_EQ(label.Links()[i].characterCount, c.links[i].count);
        }
    }
    label.richText = false;
    label.SetText("<b>x</b>");
    EXPECT_EQ(label.PlainText(), "<b>x</b>");
}

TEST_F(InterfaceTest, LinkHitTestFindsTheLinkUnderThePoint) {
    // Rect 800 x 200 centred at (540, 960): left 140, top 1060. Characters 10 wide, 20 tall.
    auto& label = Element("label", {540, 960}, {800, 200}).AddComponent<TextLabel>();
    label.fontSize = 20;
    // With the fixed font a character is half the font size wide, so the expected boxes do not
    // depend on an installed font.
    label.font = TextLabel::kFixedFont;
    label.alignment = TextLabel::Alignment::TopLeft;
    // Both lines are four characters long and span x 140 to 180. The first link covers the second
    // half of its line, the other the first half of its own.
    label.SetText("ab<link=\"one\">cd</link>\n<link=two>ef</link>gh");
    struct Case {
        Vec2 point;
        int link;
    };
    const std::vector<Case> cases{
        {{165, 1050}, 0},   // 'c': x 160..170 on line 0 (y 1040..1060)
        {{179, 1041}, 0},   // 'd'
        {{145, 1050}, -1},  // 'a': not a link
        {{185, 1050}, -1},  // past the end of line 0
        {{145, 1030}, 1},   // 'e' on line 1 (y 1020..1040)
        {{175, 1030}, -1},  // 'h'
        {{500, 500}, -1},   // far outside the label
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        // The result is an index into Links(), or -1 where there is none.
        EXPECT_EQ(label.FindIntersectingLink(c.point), c.link);
    }
    EXPECT_EQ(label.LineCount(), 2);
    // Four characters of 10 across and two lines of 20 down; the tags take no room.
    EXPECT_EQ(label.PreferredSize(), Vec2(40, 40));
    // Scaling the node scales the characters.
    label.Node().SetLocalScale({2, 2, 1});
    // The rect is now 1600 x 400 (left -260, top 1160) and 'c' spans x -220..-200, y 1120..1160.
    EXPECT_EQ(label.FindIntersectingLink({-210, 1150}), 0);
    // This point hit 'c' before scaling. The text now spans x -260 to -180 and y 1080 to 1160, so
    // the point lies right of it and below.
    EXPECT_EQ(label.FindIntersectingLink({165, 1050}), -1);
}

TEST_F(InterfaceTest, TextIsLaidOutWithTheFontsAdvancesAndAligned) {
    // The checks below measure real glyph advances, so without a default font there is nothing to
    // go on with.
    ASSERT_NE(Font::Default(), nullptr) << "fonts-dejavu-core is not installed";
    auto& label = Element("label", {540, 960}, {800, 200}).AddComponent<TextLabel>();
    label.fontSize = 40;
    label.SetText("iii\nWWW<sprite=0>");
    const std::vector<Rect> rects = label.CharacterRects();
    // Three i's, the line break, three W's and the sprite: the break keeps an entry of its own, so
    // the W's start at index 4 and the sprite is 7.
    ASSERT_EQ(rects.size(), 8u);
    // Proportional: a W is wider than an i; the sprite is a square of the font size.
    EXPECT_GT(rects[4].Size().x, 2 * rects[0].Size().x);
    EXPECT_FLOAT_EQ(rects[7].Size().x, 40);
    EXPECT_FLOAT_EQ(rects[0].Size().y, 40);
    // Centred both ways by default: each line about x = 540, the two lines about y = 960.
    EXPECT_NEAR((rects[0].min.x + rects[2].max.x) / 2, 540, 1e-3f);
    EXPECT_NEAR((rects[4].min.x + rects[7].max.x) / 2, 540, 1e-3f);
    // Two lines of 40 make a block of 80 about y = 960, so it reaches from 1000 down to 920.
    EXPECT_FLOAT_EQ(rects[0].max.y, 1000);
    EXPECT_FLOAT_EQ(rects[4].min.y, 920);
    // The preferred width is the widest line's.
    EXPECT_NEAR(label.PreferredSize().x, rects[7].max.x - rects[4].min.x, 1e-3f);
    EXPECT_FLOAT_EQ(label.PreferredSize().y, 80);

    struct Case {
        TextLabel::Alignment alignment;
        float left, top;  // of the first character
    };
    // Measured from the layout instead of written as a number, since the width of "iii" depends on
    // the font.
    const float narrow = rects[2].max.x - rects[0].min.x;
    // The label spans x 140 to 940 and y 860 to 1060. Right keeps the vertical centring, so its
    // top is 1000; Bottom keeps the horizontal centring and puts the block of 80 on 860, so its
    // top is 940.
    const std::vector<Case> cases{
        {TextLabel::Alignment::TopLeft, 140, 1060},
        {TextLabel::Alignment::Right, 940 - narrow, 1000},
        {TextLabel::Alignment::Bottom, 540 - narrow / 2, 940},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        label.alignment = c.alignment;
        // Read straight after the alignment is set, with no step between, so the rectangles must
        // follow the field's current value.
        const Rect first = label.CharacterRect(0);
        EXPECT_NEAR(first.min.x, c.left, 1e-3f);
        EXPECT_NEAR(first.max.y, c.top, 1e-3f);
    }
}

// ---- Scaling to the screen ----

TEST_F(InterfaceTest, RootCanvasScalesItsReferenceToTheScreen) {
    struct Case {
        const char* name;
        Canvas::ScaleMode mode;
        float match;
        int width, height;
        float scale;
    };
    // Expand takes the smaller of the two ratios to the 1080 x 1920 reference: 1920 x 1080 gives
    // 1.78 and 0.5625, so 0.5625 wins and the whole reference fits. Matching blends the ratios
    // from width at 0 to height at 1. Halfway, 2160 x 960 gives 2 and 0.5, whose geometric mean is
    // 1, where a plain average would give 1.25.
    const std::vector<Case> cases{
        {"reference size", Canvas::ScaleMode::Expand, 0, 1080, 1920, 1},
        {"half size", Canvas::ScaleMode::Expand, 0, 540, 960, 0.5f},
        {"landscape fits the height", Canvas::ScaleMode::Expand, 0, 1920, 1080, 0.5625f},
        {"tall phone fits the width", Canvas::ScaleMode::Expand, 0, 1080, 2340, 1},
        {"match width", Canvas::ScaleMode::ScaleWithScreenSize, 0, 1920, 1080, 1920.0f / 1080},
        {"match height", Canvas::ScaleMode::ScaleWithScreenSize, 1, 1920, 1080, 0.5625f},
        {"halfway is the geometric mean", Canvas::ScaleMode::ScaleWithScreenSize, 0.5f, 2160, 960,
         std::sqrt(2.0f * 0.5f)},
        {"constant pixel size", Canvas::ScaleMode::ConstantPixelSize, 0, 540, 960, 1},
    };
    Canvas& c = *canvas->GetComponent<Canvas>();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.scaleMode = k.mode;
        c.matchWidthOrHeight = k.match;
        Screen::SetSize(k.width, k.height);
        EXPECT_NEAR(c.ScaleFactor(k.width, k.height), k.scale, 1e-5f);
        // ScaleFactor only works out the number; the step applies it to the canvas, whose
        // rectangle is read next.
        world.Step(1.0f / 60.0f);
        // The canvas covers the screen, and a full-stretch child maps to the screen's pixels.
        const Rect screen = canvas->GetComponent<RectNode>()->ScreenRect();
        EXPECT_NEAR(screen.min.x, 0, 1e-2f);
        EXPECT_NEAR(screen.max.x, static_cast<float>(k.width), 1e-2f);
        EXPECT_NEAR(screen.max.y, static_cast<float>(k.height), 1e-2f);
        // In its own units the canvas is the screen divided by the scale: 540 pixels at 0.5 are
        // 1080 units.
        EXPECT_NEAR(canvas->GetComponent<RectNode>()->Size().x, static_cast<float>(k.width) / k.scale, 1e-2f);
    }
}

// ---- Hit test ----

TEST_F(InterfaceTest, HitTestListsTopMostFirstAndSkipsNonTargets) {
    SceneObject& back = ImageAt("back", {540, 960}, {1080, 1920});
    SceneObject& panel = ImageAt("panel", {540, 960}, {400, 400});
    SceneObject& icon = ImageAt("icon", {540, 960}, {50, 50}, &panel);
    SceneObject& later = ImageAt("later", {600, 960}, {200, 200});
    // Later siblings lie above earlier ones and children above their parent. `later` spans x 500
    // to 700, so it also covers this point and comes first.
    EXPECT_EQ(System().HitTest({540, 960}), (std::vector<SceneObject*>{&later, &icon, &panel, &back}));
    EXPECT_EQ(System().HitTest({100, 100}), (std::vector<SceneObject*>{&back}));

    // raycastTarget takes out one image, whereas a group that does not block takes out its whole
    // subtree: the panel and the icon both vanish from the list.
    later.GetComponent<Image>()->raycastTarget = false;
    auto& group = panel.AddComponent<CanvasGroup>();
    group.blocksRaycasts = false;
    EXPECT_EQ(System().HitTest({540, 960}), (std::vector<SceneObject*>{&back}));
    group.blocksRaycasts = true;
    // The group blocks again, so the panel returns, but an inactive icon is no target. `later` is
    // still switched off.
    icon.SetActive(false);
    EXPECT_EQ(System().HitTest({540, 960}), (std::vector<SceneObject*>{&panel, &back}));

    // A canvas with a higher sorting order is above, whatever the hierarchy says.
    SceneObject& topCanvas = world.CreateObject("TopCanvas");
    topCanvas.AddComponent<RectNode>();
    topCanvas.AddComponent<Canvas>().sortingOrder = 5;
    SceneObject& popup = ImageAt("popup", {540, 960}, {10, 10}, &topCanvas);
    canvas->GetComponent<Canvas>()->sortingOrder = 1;  // still below 5
    EXPECT_EQ(System().HitTest({540, 960}).front(), &popup);

    // Elements in world space or under no canvas are not under the pointer.
    topCanvas.GetComponent<Canvas>()->renderMode = Canvas::RenderMode::WorldSpace;
    SceneObject& loose = world.CreateObject("loose");
    loose.AddComponent<RectNode>();
    loose.AddComponent<Image>();
    loose.Node().SetPosition({540, 960, 0});
    const auto hits = System().HitTest({540, 960});
    EXPECT_EQ(std::count(hits.begin(), hits.end(), &popup), 0);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), &loose), 0);
    // The panel and the back image still cover this point even though the popup and the loose
    // image do not count.
    EXPECT_TRUE(System().IsPointerOverInterface({540, 960}));
    // With both of these hidden nothing that takes the pointer is left at (100, 100).
    back.SetActive(false);
    panel.SetActive(false);
    EXPECT_FALSE(System().IsPointerOverInterface({100, 100}));
}

// ---- Buttons and pointer events ----

TEST_F(InterfaceTest, ButtonClicksOnPressAndReleaseOverIt) {
    SceneObject& o = ImageAt("button", {540, 300}, {300, 100});
    auto& button = o.AddComponent<Button>();
    // The label lies over the button and is its child, so a press that lands on the text has to
    // count for the button.
    SceneObject& label = Element("label", {540, 300}, {200, 50}, &o);
    label.AddComponent<TextLabel>().SetText("Next");
    int clicks = 0;
    button.onClick.push_back([&] { ++clicks; });

    struct Case {
        const char* what;
        Vec2 down, up;
        bool interactable, groupInteractable;
        int clicks;
    };
    // The button spans x 390 to 690 and y 250 to 350, so (600, 320) is still on it. A click needs
    // both the press and the release over the button, and both the button and its group
    // interactable.
    const std::vector<Case> cases{
        {"press and release over it", {540, 300}, {600, 320}, true, true, 1},
        {"over its label", {540, 300}, {540, 300}, true, true, 1},
        {"released elsewhere", {540, 300}, {540, 900}, true, true, 0},
        {"pressed elsewhere", {540, 900}, {540, 300}, true, true, 0},
        {"not interactable", {540, 300}, {540, 300}, false, true, 0},
        {"group not interactable", {540, 300}, {540, 300}, true, false, 0},
    };
    auto& group = o.AddComponent<CanvasGroup>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, as the same button and counter serve them all.
        clicks = 0;
        button.interactable = c.interactable;
        group.interactable = c.groupInteractable;
        Tap(c.down, c.up);
        EXPECT_EQ(clicks, c.clicks);
    }
    // A tap within one frame counts too.
    button.interactable = true;
    // The last case left the group not interactable, which would block the clicks below.
    group.interactable = true;
    clicks = 0;
    world.GetInput().PressPointer({540, 300});
    world.GetInput().ReleasePointer();
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 1);
    // Click() runs the callbacks without any pointer, and reports that it did.
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(clicks, 2);
}

TEST_F(InterfaceTest, ButtonLooksPressedOnlyWhileThePressIsHeldOverIt) {
    SceneObject& o = ImageAt("button", {540, 300}, {300, 100});
    auto& button = o.AddComponent<Button>();
    SceneObject& other = ImageAt("other", {540, 900}, {300, 100});
    auto& otherButton = other.AddComponent<Button>();
    int clicks = 0;
    button.onClick.push_back([&] { ++clicks; });
    Input& input = world.GetInput();
    auto step = [&] { world.Step(1.0f / 60.0f); };

    input.PressPointer({540, 300});
    step();
    EXPECT_TRUE(button.ShownPressed());
    // No new input arrives here, so the pressed look must last from frame to frame by itself.
    step();  // held still
    EXPECT_TRUE(button.ShownPressed());
    input.MovePointer({540, 600});  // dragged off
    step();
    EXPECT_FALSE(button.ShownPressed());
    input.MovePointer({540, 900});  // over another button: that one was not pressed
    step();
    EXPECT_FALSE(button.ShownPressed());
    // The press belongs to the element it began on; moving over another button while held must not
    // press that one.
    EXPECT_FALSE(otherButton.ShownPressed());
    // Dragging off does not end the press. Coming back shows it again, and the release then counts
    // as a click.
    input.MovePointer({560, 310});  // back over it
    step();
    EXPECT_TRUE(button.ShownPressed());
    input.ReleasePointer();
    step();
    EXPECT_FALSE(button.ShownPressed());
    EXPECT_EQ(clicks, 1);

    // Released off it: no click, no pressed look left behind.
    Tap({540, 300}, {540, 600});
    EXPECT_FALSE(button.ShownPressed());
    EXPECT_EQ(clicks, 1);

    // Cancelled while held: the button stops taking presses, or its element goes away.
    auto& group = o.AddComponent<CanvasGroup>();
    // `set(false)` takes the button out of use in one particular way and `set(true)` undoes it.
    struct Cancel {
        const char* what;
        std::function<void(bool)> set;
    };
    const std::vector<Cancel> cancels{
        {"made not interactable", [&](bool on) { button.interactable = on; }},
        {"hidden", [&](bool on) { o.SetActive(on); }},
        {"its group made not interactable", [&](bool on) { group.interactable = on; }},
        {"its group stops taking the pointer", [&](bool on) { group.blocksRaycasts = on; }},
    };
    // The release comes while the button is still out of use. Putting it back afterwards must
    // revive neither the pressed look nor the click, so the count stays at 1 through all the
    // cases.
    for (const Cancel& c : cancels) {
        SCOPED_TRACE(c.what);
        input.PressPointer({540, 300});
        step();
        ASSERT_TRUE(button.ShownPressed());
        c.set(false);
        step();
        EXPECT_FALSE(button.ShownPressed());
        input.ReleasePointer();
        step();
        c.set(true);
        step();
        EXPECT_FALSE(button.ShownPressed());
    }
    EXPECT_EQ(clicks, 1);

    // A tap within one frame leaves nothing pressed.
    input.PressPointer({540, 300});
    input.ReleasePointer();
    step();
    EXPECT_FALSE(button.ShownPressed());
    EXPECT_EQ(clicks, 2);
}

TEST_F(InterfaceTest, PointerListenerHearsDownUpAndClick) {
    SceneObject& o = ImageAt("target", {200, 200}, {100, 100});
    // The callbacks write down the x position as whole numbers, so one comparison of strings
    // checks the order of events and where they happened.
    auto& l = o.AddComponent<PointerListener>();
    std::vector<std::string> events;
    l.onPointerDown.push_back(
        [&](const PointerEvent& e) { events.push_back("down@" + std::to_string(int(e.position.x))); });
    // The up event carries the place of the press as well as that of the release, which tells a
    // drag from a tap.
    l.onPointerUp.push_back([&](const PointerEvent& e) {
        events.push_back("up@" + std::to_string(int(e.position.x)) + "from" +
                         std::to_string(int(e.pressPosition.x)));
    });
    l.onPointerClick.push_back([&](const PointerEvent&) { events.push_back("click"); });

    world.GetInput().PressPointer({210, 200});
    world.Step(1.0f / 60.0f);
    // The system remembers the pressed object between frames and lets go of it on release.
    EXPECT_EQ(System().PressedObject(), &o);
    world.StepFrames(3);  // held: nothing more
    world.GetInput().ReleasePointer();
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(events, (std::vector<std::string>{"down@210", "up@210from210", "click"}));
    EXPECT_EQ(System().PressedObject(), nullptr);

    events.clear();
    // The up event still goes to the object that was pressed, though the pointer is far outside it
    // by then.
    Tap({210, 200}, {900, 900});  // released away: up, no click
    EXPECT_EQ(events, (std::vector<std::string>{"down@210", "up@900from210"}));
}

// The up event is sent before the click, so a callback that hides the button at that moment must
// stop the click that would follow in the same frame.
TEST_F(InterfaceTest, UpCallbackThatHidesTheButtonPreventsTheClick) {
    SceneObject& o = ImageAt("button", {540, 300}, {300, 100});
    auto& button = o.AddComponent<Button>();
    int clicks = 0;
    button.onClick.push_back([&] { ++clicks; });
    o.AddComponent<PointerListener>().onPointerUp.push_back([&](const PointerEvent&) { o.SetActive(false); });
    Tap({540, 300}, {540, 300});
    EXPECT_EQ(clicks, 0);
}

// ---- Layout ----

TEST_F(InterfaceTest, AnchoredElementsKeepTheirPlaceWhenTheScreenChanges) {
    // Anchored to the top-right corner, 100 px in from each edge.
    SceneObject& coin = Element("coin", {0, 0}, {80, 80});
    auto& r = *coin.GetComponent<RectNode>();
    r.anchorMin = r.anchorMax = {1, 1};
    // Moves the node at once, without a step: the corner (1080, 1920) less 100 each way gives
    // (980, 1820).
    r.SetAnchoredPosition({-100, -100});
    EXPECT_EQ(r.AnchoredPosition(), Vec2(-100, -100));
    EXPECT_NEAR(coin.Node().Position().x, 980, 1e-3f);
    EXPECT_NEAR(coin.Node().Position().y, 1820, 1e-3f);

    Screen::SetSize(1080, 2340);
    world.Step(1.0f / 60.0f);
    // The screen grew by 420 in height, so the element moves from 1820 to 2240. Its distance to
    // the corner is what is kept, not its position.
    EXPECT_NEAR(coin.Node().Position().y, 2240, 1e-3f);
    EXPECT_EQ(r.AnchoredPosition(), Vec2(-100, -100));

    // A stretched panel covers its parent.
    SceneObject& panel = Element("panel", {0, 0}, {0, 0});
    auto& p = *panel.GetComponent<RectNode>();
    // With anchors at opposite corners and a sizeDelta of zero, the size is exactly the parent's.
    p.anchorMin = {0, 0};
    p.anchorMax = {1, 1};
    p.SetAnchoredPosition({0, 0});
    const Rect covered = p.ScreenRect();
    EXPECT_EQ(covered.min, Vec2(0, 0));
    EXPECT_EQ(covered.max, Vec2(1080, 2340));
}

// Sizes come from the parent's RectNode as it is now: a layout remembers lookups and sizes, and
// must notice a new parent, a parent that lost or gained its RectNode, and fields set directly.
TEST_F(InterfaceTest, SizesFollowParentsAndTheirRectNodesAcrossFrames) {
    SceneObject& half = Element("half", {540, 960}, {0, 0});
    auto& h = *half.GetComponent<RectNode>();
    h.anchorMin = {0, 0};
    h.anchorMax = {0.5f, 0.5f};
    SceneObject& child = Element("child", {540, 960}, {10, 0}, &half);
    auto& c = *child.GetComponent<RectNode>();
    c.anchorMin = {0, 0};
    c.anchorMax = {1, 1};
    world.Step(1.0f / 60.0f);
    // A size is the parent's size times the anchor span, plus sizeDelta. `half` is 540 x 960, so
    // the child is 540 + 10 by 960.
    EXPECT_EQ(c.Size(), Vec2(550, 960));

    h.anchorMax = {1, 0.25f};  // set directly, between frames
    world.Step(1.0f / 60.0f);
    // Two levels have to follow: `half` becomes 1080 x 480, and the child 1090 x 480 with it.
    EXPECT_EQ(c.Size(), Vec2(1090, 480));

    child.Node().SetParent(&canvas->Node());
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(c.Size(), Vec2(1090, 1920));

    child.Node().SetParent(&half.Node());
    // `h` refers to the destroyed component and must not be used from here on.
    world.Destroy(h);
    world.Step(1.0f / 60.0f);
    // The lookup stops at the direct parent and does not go on to the canvas above it. With no
    // parent rectangle the anchors add nothing, and the size falls back to sizeDelta.
    EXPECT_EQ(c.ParentRect(), nullptr);
    EXPECT_EQ(c.Size(), Vec2(10, 0));

    // A RectNode added later must be found although the child's own fields never changed: 100 + 10
    // by 200.
    auto& again = half.AddComponent<RectNode>();
    again.sizeDelta = {100, 200};
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(c.ParentRect(), &again);
    EXPECT_EQ(c.Size(), Vec2(110, 200));
}

// The layout skips frames where nothing it reads changed; it must still see each thing that
// moves a reference: a parent's fields set directly, a parent rect that is disabled (so not
// listed itself), a new parent with nothing else changed, and a canvas moved off the screen.
TEST_F(InterfaceTest, LayoutSeesEveryChangeThatMovesAnElement) {
    auto position = [](SceneObject& o) { return Vec2(o.Node().Position()); };
    SceneObject& a = Element("a", {540, 960}, {400, 400});
    auto& ar = *a.GetComponent<RectNode>();
    SceneObject& dot = Element("dot", {0, 0}, {10, 10}, &a);
    auto& d = *dot.GetComponent<RectNode>();
    d.anchorMin = d.anchorMax = {1, 1};
    d.SetAnchoredPosition({0, 0});  // on a's top-right corner
    // Lets the layout settle, so that each change below is the only thing the next step has to
    // notice.
    world.StepFrames(2);
    EXPECT_EQ(position(dot), Vec2(740, 1160));

    // `a` grows about its centre, so its right edge moves to 540 + 300 = 840 and takes the dot
    // with it.
    ar.sizeDelta = {600, 400};
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(position(dot), Vec2(840, 1160));

    ar.SetEnabled(false);
    // Disabling gets a step of its own, so in the next one the changed size is the only
    // difference.
    world.Step(1.0f / 60.0f);
    ar.sizeDelta = {800, 400};
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(position(dot), Vec2(940, 1160)) << "a disabled parent rect still sizes its children";
    ar.SetEnabled(true);

    SceneObject& b = Element("b", {540, 400}, {200, 200});
    world.Step(1.0f / 60.0f);
    dot.Node().SetParent(&b.Node());  // the world pose stays; only the parent changed
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(position(dot), Vec2(940, 1160));
    // b's right edge moves from 640 to 740, so the dot, which keeps its offset from that corner,
    // moves by the same 100.
    b.GetComponent<RectNode>()->sizeDelta = {400, 200};
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(position(dot), Vec2(1040, 1160)) << "kept its place against the new parent's corner";

    // The canvas may not be moved away: the next step centres it on the screen again, and the dot
    // ends up where it was.
    canvas->Node().SetPosition({0, 0, 0});
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(position(*canvas), Vec2(540, 960));
    EXPECT_EQ(position(dot), Vec2(1040, 1160));
}

TEST_F(InterfaceTest, InterfaceComponentsLoadFromData) {
    // The data names component types as strings, so they are registered before the template is
    // read.
    RegisterEngineComponents();
    ComponentRegistry::Register<RectNode>();
    ComponentRegistry::Register<Canvas>();
    ComponentRegistry::Register<Image>();
    ComponentRegistry::Register<Slider>();
    ComponentRegistry::Register<TextLabel>();
    ComponentRegistry::Register<Button>();
    // The slider refers to the fill by its id "fill", not by its name "Fill". Several values are
    // out of range on purpose: fillAmount 3 must end as 1, and the value 7.2 as 5, the maximum. No
    // step is taken after loading, so the values must be settled by the loading itself.
    auto t = Template::FromText(R"({"root": {"name": "Screen", "components": [
        {"type": "RectNode"}, {"type": "Canvas"}], "children": [
        {"id": "fill", "name": "Fill", "components": [{"type": "RectNode", "fields": {"anchorMin": [1, 1],
          "anchorMax": [1, 1], "anchoredPosition": [-50, -60]}},
          {"type": "Image", "fields": {"fillAmount": 3, "color": [1, 0, 0, 0.5]}}]},
        {"name": "Bar", "components": [{"type": "Slider", "fields": {"minValue": 0, "maxValue": 5,
          "wholeNumbers": true, "value": 7.2, "fillRect": {"ref": "fill", "component": "RectNode"}}}]},
        {"name": "Label", "components": [{"type": "TextLabel", "fields": {"text": "+5 <sprite=0>", "fontSize": 40,
          "shadowColor": [0, 0, 0, 0.5], "shadowOffset": [0.1, -0.2]}}]},
        {"name": "Go", "components": [{"type": "Button", "fields": {"pressedColor": [0.5, 0.6, 0.7, 1],
          "pressedSprite": "Textures/Pressed"}}]}
        ]}})",
                                "inline");
    ASSERT_TRUE(t);
    SceneObject* root = world.Instantiate(*t);
    ASSERT_TRUE(root);
    SceneObject& fill = root->Node().FindChild("Fill")->Object();
    auto& fillRect = *fill.GetComponent<RectNode>();
    EXPECT_EQ(fillRect.AnchoredPosition(), Vec2(-50, -60));
    // The full slider stretched the fill across its parent; the anchored position was kept.
    EXPECT_EQ(fillRect.anchorMin, Vec2(0, 1));
    EXPECT_EQ(fillRect.anchorMax, Vec2(1, 1));
    // The anchors now span the full width, so x is measured from the middle, 540, and no longer
    // from the right edge. The y anchors are still at the top, 1920.
    EXPECT_NEAR(fill.Node().Position().x, 540 - 50, 1e-3f);
    EXPECT_NEAR(fill.Node().Position().y, 1920 - 60, 1e-3f);
    EXPECT_EQ(fill.GetComponent<Image>()->FillAmount(), 1.0f);
    EXPECT_EQ(root->Node().FindChild("Bar")->Object().GetComponent<Slider>()->Value(), 5.0f);
    EXPECT_EQ(root->Node().FindChild("Label")->Object().GetComponent<TextLabel>()->SpriteIndices(),
              std::vector<int>{0});
    const TextLabel& label = *root->Node().FindChild("Label")->Object().GetComponent<TextLabel>();
    EXPECT_EQ(label.shadowColor, Color(0, 0, 0, 0.5f));
    EXPECT_EQ(label.shadowOffset, Vec2(0.1f, -0.2f));
    const Button& go = *root->Node().FindChild("Go")->Object().GetComponent<Button>();
    EXPECT_EQ(go.pressedColor, Color(0.5f, 0.6f, 0.7f, 1));
    EXPECT_EQ(go.pressedSprite, "Textures/Pressed");

    // A clone must take over the anchored position as well, not only the fields given in the data.
    SceneObject* copy = Clone(*root);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Node().FindChild("Fill")->Object().GetComponent<RectNode>()->AnchoredPosition(),
              Vec2(-50, -60));

    // Emptied so that earlier messages cannot satisfy the checks below.
    Log::Clear();
    // A font size of 0 refuses the whole template instead of being clamped. The log has to name
    // both the source, "BadLabel", and the field, so that the mistake can be found in the data.
    EXPECT_FALSE(Template::FromText(
        R"({"root": {"components": [{"type": "TextLabel", "fields": {"fontSize": 0}}]}})", "BadLabel"));
    EXPECT_TRUE(Log::Contains("BadLabel"));
    EXPECT_TRUE(Log::Contains("fontSize"));
}

}  // namespace
