/*
 * Issues slot indices paired with a generation and recycles freed slots, so handles to a slot's
 * former target stop matching.
 */
#include "engine/core/Handle.h"

namespace engine {

std::vector<HandleRegistry::Slot>& HandleRegistry::Slots() {
    static std::vector<Slot> slots(1);  // slot 0 stays unused
    return slots;
}

std::vector<uint32_t>& HandleRegistry::FreeList() {
    static std::vector<uint32_t> free;
    return free;
}

Handle HandleRegistry::Register(void* target) {
    auto& slots = Slots();
    auto& free = FreeList();
    uint32_t index;
    if (!free.empty()) {
        index = free.back();
        free.pop_back();
    } else {
        index = static_cast<uint32_t>(slots.size());
        slots.emplace_back();
        // Growth can move the vector's storage, so the view that Resolve reads is refreshed here;
        // reusing a slot moves nothing.
        table_ = slots.data();
        count_ = static_cast<uint32_t>(slots.size());
    }
    slots[index].target = target;
    return {index, slots[index].generation};
}

void HandleRegistry::Unregister(Handle handle) {
    auto& slots = Slots();
    if (handle.index == 0 || handle.index >= slots.size()) return;
    Slot& slot = slots[handle.index];
    if (slot.generation != handle.generation) return;
    slot.target = nullptr;
    // Handle {5, 1} stops matching at generation 2, so repeating its Unregister cannot free index
    // 5 twice.
    ++slot.generation;
    FreeList().push_back(handle.index);
}

}  // namespace engine
