/*
 * Checks where SlotPool puts objects: requests of one size made in a row get neighbouring slots, a
 * freed slot is reused when the cursor comes round to it, and requests above kMaxSlot are served
 * too. The last test looks for the same order in the objects and components of a World, then steps
 * it once. Checks on placement apply only while kInUse is true.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/SlotPool.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// Integers allow ordering and subtracting addresses from separate chunks, which C++ leaves
// unspecified or undefined for raw pointers.
uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST(SlotPoolTest, ObjectsMadeInARowLieInARowAndAFreedSlotWaitsForTheCursor) {
    if (!SlotPool::kInUse) GTEST_SKIP() << "the sanitizer build takes every object from the heap";
    // With a granule of 32, a request for 40 bytes rounds up to 64, the gap expected below.
    SlotPool pool(32);
    std::vector<void*> made;
    for (int i = 0; i < 5000; ++i)  // several chunks
        made.push_back(pool.Allocate(40));
    for (size_t i = 1; i < made.size(); ++i) {
        // Unsigned, so it wraps to a huge value when the later slot lies lower in memory. The
        // condition below therefore checks the order too.
        const uintptr_t gap = Address(made[i]) - Address(made[i - 1]);
        // Inside a chunk the next slot; between chunks anywhere else, but never overlapping.
        if (Address(made[i]) > Address(made[i - 1]) && gap < (64u << 10)) {
            EXPECT_EQ(gap, 64u) << i;
        }
        EXPECT_EQ(Address(made[i]) % 32, 0u) << "slots start on their granule";
    }
    // Free is given the same size as the matching Allocate, as in every call here.
    pool.Free(made[10], 40);
    void* next = pool.Allocate(40);
    EXPECT_NE(next, made[10]) << "the slot just freed is not handed out again at once";
    // Once every slot after the cursor is taken, the cursor comes round to the freed one.
    std::vector<void*> more;
    void* p = nullptr;
    // The limit makes a slot that is never reused fail the test instead of looping forever.
    for (int i = 0; i < 100000 && p != made[10]; ++i) {
        p = pool.Allocate(40);
        more.push_back(p);
    }
    EXPECT_EQ(p, made[10]);
    // made[10] was freed above and handed out again as the last entry of more, so releasing it
    // here as well would free it twice.
    for (void* q : made)
        if (q != made[10]) pool.Free(q, 40);
    for (void* q : more)
        pool.Free(q, 40);
    pool.Free(next, 40);
}

TEST(SlotPoolTest, SizesShareNoSlotsAndBigObjectsComeFromTheHeap) {
    SlotPool pool(64);
    void* small = pool.Allocate(8);
    void* medium = pool.Allocate(200);
    void* big = pool.Allocate(SlotPool::kMaxSlot + 1);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(medium, nullptr);
    ASSERT_NE(big, nullptr);
    // Each block is filled to its full size with its own value. Overlapping slots would show up in
    // the last bytes read back below.
    std::memset(small, 1, 8);
    std::memset(medium, 2, 200);
    std::memset(big, 3, SlotPool::kMaxSlot + 1);
    if (SlotPool::kInUse) {
        EXPECT_EQ(Address(small) % 64, 0u);
        EXPECT_EQ(Address(medium) % 64, 0u);
    }
    EXPECT_EQ(static_cast<unsigned char*>(small)[7], 1);
    EXPECT_EQ(static_cast<unsigned char*>(medium)[199], 2);
    pool.Free(big, SlotPool::kMaxSlot + 1);
    pool.Free(medium, 200);
    pool.Free(small, 8);
}

// Components and objects made one after another are walked in memory order by the frame.
class Step : public Behaviour {
    ENGINE_COMPONENT(Step, "Test::Step")
  public:
    // Moves one unit per call, so the x position counts the updates.
    void Update() override { Node().SetLocalPosition(Node().LocalPosition() + Vec3(1, 0, 0)); }
};

TEST(SlotPoolTest, ComponentsAndObjectsOfAWorldFollowCreationOrder) {
    if (!SlotPool::kInUse) GTEST_SKIP() << "the sanitizer build takes every object from the heap";
    World world;
    std::vector<SceneObject*> objects;
    std::vector<Step*> steps;
    for (int i = 0; i < 300; ++i) {
        objects.push_back(&world.CreateObject("o"));
        steps.push_back(&objects.back()->AddComponent<Step>());
    }
    // Counts the neighbouring pairs in which both object and component rise. 300 objects give 299
    // pairs, so 290 leaves room for nine that do not.
    int ascending = 0;
    for (size_t i = 1; i < objects.size(); ++i)
        ascending +=
            Address(objects[i]) > Address(objects[i - 1]) && Address(steps[i]) > Address(steps[i - 1]);
    // A chunk boundary may go backwards, once in a while.
    EXPECT_GE(ascending, 290);
    world.Step(1.0f / 60.0f);
    for (SceneObject* o : objects)
        EXPECT_EQ(o->Node().LocalPosition().x, 1.0f);
}

}  // namespace
