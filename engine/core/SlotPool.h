#pragma once
// Where scene objects and components live. Each size of object gets its own chunks of equal
// slots, taken in address order by a cursor that only moves on (wrapping round to slots freed
// behind it), so objects made one after another sit one after another in memory: the frame
// walks them in creation order and the hardware prefetcher keeps up, even with 100,000 of them.
// A slot just freed is not handed out again until the cursor comes round, as a heap would not
// either. Main thread only, as the handle registry is.

#include <cstddef>
#include <cstdint>
#include <vector>

// Under the address sanitizer every object comes from the global heap, so use after free and
// overruns are still caught.
#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_SLOT_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_SLOT_POOL_OFF 1
#endif
#endif

namespace engine {

class SlotPool {
  public:
#ifdef ENGINE_SLOT_POOL_OFF
    static constexpr bool kInUse = false;
#else
    static constexpr bool kInUse = true;
#endif

    // Slots are a multiple of `granule` bytes (a power of two, at most 64) and start on such a
    // boundary, so the first `granule` bytes of an object never straddle a cache line.
    explicit SlotPool(size_t granule);
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    void* Allocate(size_t size);
    void Free(void* p, size_t size);

    // The largest object kept in slots; bigger ones come from the global heap.
    static constexpr size_t kMaxSlot = 1024;

  private:
    struct Chunk;
    struct SizeClass {
        std::vector<Chunk*> chunks;    // oldest first
        std::vector<uint32_t> freeIn;  // free slots of each chunk
        size_t freeSlots = 0;
        size_t cursorChunk = 0;  // the next object goes at or after the cursor
        uint32_t cursorSlot = 0;
    };
    SizeClass& ClassFor(size_t slot);
    static Chunk* NewChunk(size_t slot, uint32_t index);
    static uint32_t FirstFree(const Chunk& chunk, uint32_t from, uint32_t to);

    size_t granule_;
    std::vector<SizeClass> classes_;  // by slot size / granule
};

}  // namespace engine
