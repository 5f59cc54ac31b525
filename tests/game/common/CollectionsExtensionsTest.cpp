/*
 * Checks CollectionsExtensions on vectors, fixed arrays and a span: random picks, shuffling,
 * dropping empty references and logging contents. The random item and three-element shuffle checks
 * replay the global generator: they seed it, draw the expected value with engine::Random::Range,
 * seed it again and let the helper draw from the same state. They therefore depend on the number,
 * order and bounds of the helper's draws. The logging test clears the engine log before a group of
 * calls and compares all that LoggedLines reads back.
 */
#include "game/common/CollectionsExtensions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestWorld.h"

namespace Vellicor {
namespace {

using testing::TestWorld;

// Copies the text of every line now in the engine log, so a test can compare content and order at
// once. Clear the log first, since lines from earlier calls would show up too.
std::vector<std::string> LoggedLines() {
    std::vector<std::string> out;
    for (const engine::LogLine& line : engine::Log::Lines())
        out.push_back(line.text);
    return out;
}

class CollectionsExtensionsTest : public TestWorld {};

TEST_F(CollectionsExtensionsTest, RandomIndexCoversTheRangeAndIsZeroWhenEmpty) {
    EXPECT_EQ(CollectionsExtensions::GetRandomIndex(std::vector<int>{}), 0);
    EXPECT_EQ(CollectionsExtensions::GetRandomIndex(std::array<int, 0>{}), 0);

    const std::vector<int> list{10, 20, 30, 40};
    const int array[5] = {1, 2, 3, 4, 5};
    // One counter per index. After 400 draws a counter still at zero means an index that is not
    // reached, such as the last one if the upper bound were one too low.
    std::vector<int> listHits(list.size()), arrayHits(5);
    for (int i = 0; i < 400; ++i) {
        const int l = CollectionsExtensions::GetRandomIndex(list);
        const int a = CollectionsExtensions::GetRandomIndex(array);
        ASSERT_TRUE(l >= 0 && l < 4) << l;
        ASSERT_TRUE(a >= 0 && a < 5) << a;
        ++listHits[l];
        ++arrayHits[a];
    }
    EXPECT_EQ(std::count(listHits.begin(), listHits.end(), 0), 0);
    EXPECT_EQ(std::count(arrayHits.begin(), arrayHits.end(), 0), 0);
}

TEST_F(CollectionsExtensionsTest, RandomItemIsTheElementAtADrawnIndex) {
    const std::vector<std::string> list{"a", "b", "c", "d", "e"};
    const std::array<int, 3> array{7, 8, 9};
    for (int seed = 0; seed < 20; ++seed) {
        // Seeding twice with the same value gives this draw and the helper's draw the same
        // generator state. The match relies on GetRandomItem drawing once, over the range from 0
        // to the size.
        engine::Random::Seed(seed);
        const int index = engine::Random::Range(0, 5);
        engine::Random::Seed(seed);
        EXPECT_EQ(CollectionsExtensions::GetRandomItem(list), list[index]);
        engine::Random::Seed(seed);
        const int arrayIndex = engine::Random::Range(0, 3);
        engine::Random::Seed(seed);
        EXPECT_EQ(CollectionsExtensions::GetRandomItem(array), array[arrayIndex]);
    }
    EXPECT_EQ(CollectionsExtensions::GetRandomItem(std::vector<engine::Ref<engine::SceneObject>>{}), nullptr);
    EXPECT_TRUE(engine::Log::Contains("GetRandomItem: the list is empty"));
}

TEST_F(CollectionsExtensionsTest, ShuffleNeverMakesTheStepBetweenTheFirstTwo) {
    bool threeChanged = false, threeKept = false;
    for (int seed = 0; seed < 40; ++seed) {
        std::vector<int> two{1, 2};
        engine::Random::Seed(seed);
        CollectionsExtensions::Shuffle(two);
        // Two elements stay in place for all 40 seeds, as the swapping ends before the pair at
        // indices 0 and 1.
        EXPECT_EQ(two, (std::vector<int>{1, 2}));

        // Three elements: exactly one swap, of the last one with a drawn one (maybe itself).
        engine::Random::Seed(seed);
        const int k = engine::Random::Range(0, 3);
        std::array<int, 3> expected{1, 2, 3};
        // k = 0 gives {3, 2, 1}, k = 1 gives {1, 3, 2} and k = 2 leaves {1, 2, 3}. The generator
        // is reseeded before each of the three containers so that each shuffle repeats this draw.
        std::swap(expected[k], expected[2]);
        std::vector<int> list{1, 2, 3};
        std::array<int, 3> array{1, 2, 3};
        int cArray[3] = {1, 2, 3};
        engine::Random::Seed(seed);
        CollectionsExtensions::Shuffle(list);
        engine::Random::Seed(seed);
        CollectionsExtensions::Shuffle(array);
        engine::Random::Seed(seed);
        CollectionsExtensions::Shuffle(cArray);
        EXPECT_EQ(list, std::vector<int>(expected.begin(), expected.end())) << seed;
        EXPECT_EQ(array, expected) << seed;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), cArray)) << seed;
        (k == 2 ? threeKept : threeChanged) = true;
    }
    EXPECT_TRUE(threeChanged && threeKept);

    std::vector<int> many(12);
    for (int i = 0; i < 12; ++i)
        many[i] = i;
    CollectionsExtensions::Shuffle(many);
    std::vector<int> sorted = many;
    std::sort(sorted.begin(), sorted.end());
    // Twelve sorted integers that start at 0, end at 11 and have no equal neighbours can only be 0
    // to 11, each once.
    EXPECT_EQ(sorted[0], 0);
    EXPECT_EQ(sorted[11], 11);
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a permutation";
    EXPECT_NE(many, sorted);
}

TEST_F(CollectionsExtensionsTest, RemoveNullElementsCopiesThePresentOnesInOrder) {
    engine::SceneObject& a = world.CreateObject("a");
    engine::SceneObject& b = world.CreateObject("b");
    engine::SceneObject& doomed = world.CreateObject("doomed");
    using ObjectRef = engine::Ref<engine::SceneObject>;
    const std::vector<ObjectRef> list{ObjectRef(), &a, &doomed, ObjectRef(), &b};
    const std::array<ObjectRef, 4> array{&b, ObjectRef(), &doomed, &a};
    // Destroyed only after the containers were filled, so they still hold a reference to it. The
    // frame lets the removal finish before the helper looks.
    world.Destroy(doomed);
    Frames(1);

    const std::vector<ObjectRef> fromList = CollectionsExtensions::RemoveNullElements(list);
    EXPECT_EQ(fromList, (std::vector<ObjectRef>{&a, &b}))
        << "a reference to a destroyed object reads as empty";
    EXPECT_EQ(list.size(), 5u) << "the argument is left as it was";
    const std::vector<ObjectRef> fromArray = CollectionsExtensions::RemoveNullElements(array);
    EXPECT_EQ(fromArray, (std::vector<ObjectRef>{&b, &a}));

    const int x = 1, y = 2;
    const std::vector<const int*> pointers{&x, nullptr, &y};
    EXPECT_EQ(CollectionsExtensions::RemoveNullElements(pointers), (std::vector<const int*>{&x, &y}));
    const std::vector<std::shared_ptr<int>> shared{nullptr, std::make_shared<int>(3)};
    EXPECT_EQ(CollectionsExtensions::RemoveNullElements(shared).size(), 1u);

    // Without empty references: an equal copy; plain values are never empty.
    const std::vector<int> numbers{0, 4, 0, 5};
    EXPECT_EQ(CollectionsExtensions::RemoveNullElements(numbers), numbers);
    const int numberArray[3] = {0, 0, 1};
    EXPECT_EQ(CollectionsExtensions::RemoveNullElements(numberArray), (std::vector<int>{0, 0, 1}));
}

// One call's input and the lines expected from it: one per item, or a single joined line when
// inLine is set. With no items, an in-line call still logs a second line, while the other form
// logs the header alone.
struct DebugCase {
    std::vector<std::string> items;
    bool inLine;
    std::vector<std::string> listLines;  // after the header
};

TEST_F(CollectionsExtensionsTest, DebugListAndDebugArrayLogHeaderAndElements) {
    const DebugCase cases[] = {
        {{}, false, {}},
        {{}, true, {""}},
        {{"a", "b", "c"}, true, {"a, b, c"}},
        {{"a", "b", "c"}, false, {"a", "b", "c"}},
        {{"only"}, true, {"only"}},
    };
    for (const DebugCase& c : cases) {
        engine::Log::Clear();
        CollectionsExtensions::DebugList(c.items, "names", c.inLine);
        std::vector<std::string> expected{
            "-- Debugging list names (Count = " + std::to_string(c.items.size()) + ") --"};
        expected.insert(expected.end(), c.listLines.begin(), c.listLines.end());
        EXPECT_EQ(LoggedLines(), expected);

        engine::Log::Clear();
        CollectionsExtensions::DebugArray(std::span<const std::string>(c.items), "slots", c.inLine);
        expected[0] = "-- Debugging array slots (Length = " + std::to_string(c.items.size()) + ") --";
        EXPECT_EQ(LoggedLines(), expected);
    }

    // The log is not cleared between the next three calls, so their six lines must pile up in call
    // order. Floats print without padding zeros, an object reference as its name and a vector in
    // parentheses.
    engine::Log::Clear();
    const float values[3] = {1.5f, 0.1f, -2};
    CollectionsExtensions::DebugArray(values, "values", true);
    engine::SceneObject& hero = world.CreateObject("Hero");
    CollectionsExtensions::DebugList(std::vector<engine::Ref<engine::SceneObject>>{&hero}, "objects", true);
    CollectionsExtensions::DebugList(std::vector<engine::Vec3>{{1, 2, 3}}, "points", true);
    EXPECT_EQ(LoggedLines(),
              (std::vector<std::string>{"-- Debugging array values (Length = 3) --", "1.5, 0.1, -2",
                                        "-- Debugging list objects (Count = 1) --", "Hero",
                                        "-- Debugging list points (Count = 1) --", "(1, 2, 3)"}));
}

}  // namespace
}  // namespace Vellicor
