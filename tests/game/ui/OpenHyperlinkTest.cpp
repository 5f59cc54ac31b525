/*
 * Clicks points on a label holding four links and checks which addresses get opened and what is
 * logged. Each case names a link by index, or a spot with no link; the test turns that into a
 * screen point, clicks it and compares the list of opened addresses. Web links open with their
 * text unchanged, other schemes are refused with one warning, and clicks that hit no link leave no
 * trace.
 */
#include "game/ui/OpenHyperlink.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

// The order matters: ClickCase::link indexes these links from 0 to 3, so a link added in the
// middle would shift the cases after it.
const char* const kText =
    "Read <link=\"https://example.org/terms\">terms</link>, <link=\"mailto:help@example.org\">mail</link>, "
    "<link=\"javascript:alert(1)\">run</link> or <link=\"HTTP://EXAMPLE.ORG/a\">caps</link>";

struct ClickCase {
    const char* name;
    int link;  // index of the link clicked; -1: plain text of the label, -2: off the label
    std::vector<std::string> opened;
    const char* warning;  // a fragment of the one warning expected, or null
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenHyperlinkTest : public TestWorld, public ::testing::WithParamInterface<ClickCase> {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        engine::SceneObject& canvas = world.CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::RectNode>();
        engine::SceneObject& labelObject = world.CreateObject("Legal", &canvas.Node());
        labelObject.AddComponent<engine::RectNode>().sizeDelta = engine::Vec2(1000, 100);
        label = &labelObject.AddComponent<engine::TextLabel>();
        label->SetText(kText);
        labelObject.AddComponent<OpenHyperlink>();
        world.Step(kFrame);
    }

    // Press and release each get a frame of their own, so the world sees the pointer go down and
    // then come up.
    void ClickAt(const engine::Vec2& point) {
        world.GetInput().PressPointer(point);
        world.Step(kFrame);
        world.GetInput().ReleasePointer();
        world.Step(kFrame);
    }

    engine::TextLabel* label = nullptr;
};

TEST_P(OpenHyperlinkTest, OpensOnlyWebAddressesUnderThePointer) {
    const ClickCase& c = GetParam();
    // Fatal on purpose, since the indexing below relies on all four links having been parsed.
    ASSERT_EQ(label->Links().size(), 4u);
    engine::Vec2 point;
    if (c.link >= 0) {
        const engine::TextLink& link = label->Links()[static_cast<size_t>(c.link)];
        // Aims at the centre of the link's second character, which keeps the point away from the
        // link's leading edge.
        point = label->CharacterRect(link.firstCharacter + 1).Center();
    } else if (c.link == -1) {
        point = label->CharacterRect(1).Center();  // the "e" of "Read"
    } else {
        point = engine::Vec2(5, 5);
    }
    // Lines logged during set-up must not count towards the totals below.
    engine::Log::Clear();
    ClickAt(point);
    EXPECT_EQ(engine::OpenedUrls(), c.opened);
    if (c.warning) {
        // The two counts of one together require a single warning that names both the object and
        // the refused address.
        EXPECT_EQ(CountLogLines("OpenHyperlink on \"Legal\""), 1u) << LogText();
        EXPECT_EQ(CountLogLines(c.warning), 1u) << LogText();
    } else {
        EXPECT_EQ(CountLogLines("OpenHyperlink"), 0u) << LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, OpenHyperlinkTest,
    ::testing::Values(
        ClickCase{"Https", 0, {"https://example.org/terms"}, nullptr},
        ClickCase{"Mail", 1, {}, "link \"mailto:help@example.org\" is not an http or https address"},
        ClickCase{"Script", 2, {}, "link \"javascript:alert(1)\" is not an http or https address"},
        ClickCase{"UpperCaseScheme", 3, {"HTTP://EXAMPLE.ORG/a"}, nullptr},
        ClickCase{"PlainText", -1, {}, nullptr}, ClickCase{"OffTheLabel", -2, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vellicor::testing
