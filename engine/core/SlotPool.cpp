/*
 * Serves small allocations from aligned chunks cut into equal slots, one group of chunks per
 * rounded size. Allocate searches from the cursor, marks the slot's bit and adds a chunk when the
 * group is full; Free finds the chunk from the address alone. The taken bits, the chunk's free
 * count and the group's total describe the same slots and must change together. Chunks stay with
 * their group once made.
 */
#include "engine/core/SlotPool.h"

#include <bit>
#include <cstdlib>
#include <new>

namespace engine {

namespace {
constexpr size_t kChunkBytes = size_t{64} << 10;  // chunks are aligned to their size
constexpr size_t kMinGranule = 16;
// The bitmap is sized for the smallest slot: 65536 / 16 = 4096 bits, or 64 words. Chunks with
// larger slots use only the front of it.
constexpr size_t kMaxSlotsPerChunk = kChunkBytes / kMinGranule;
constexpr size_t kWords = kMaxSlotsPerChunk / 64;
}  // namespace

// The header at the start of every chunk; its slots follow.
struct SlotPool::Chunk {
    uint32_t slot;
    uint32_t slots;
    uint32_t index;  // in its size class's list
    uint32_t spare;
    uint64_t taken[kWords];

    // Rounded up to a multiple of 64: 16 + 512 = 528 header bytes put the first slot at 576.
    static constexpr size_t kFirstSlot = (sizeof(uint32_t) * 4 + sizeof(uint64_t) * kWords + 63) / 64 * 64;
    std::byte* Slot(uint32_t i) { return reinterpret_cast<std::byte*>(this) + kFirstSlot + size_t{i} * slot; }
};

SlotPool::SlotPool(size_t granule) : granule_(granule < kMinGranule ? kMinGranule : granule) {
    // One entry per multiple of the granule, indexed directly: a granule of 64 gives 17 entries,
    // of which entry 0 stays empty because size 0 is raised to 1.
    classes_.resize(kMaxSlot / granule_ + 1);
}

SlotPool::SizeClass& SlotPool::ClassFor(size_t slot) {
    return classes_[slot / granule_];
}

SlotPool::Chunk* SlotPool::NewChunk(size_t slot, uint32_t index) {
    void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
    if (!memory) throw std::bad_alloc();
    auto* chunk = new (memory) Chunk{};
    chunk->slot = static_cast<uint32_t>(slot);
    // With 64-byte slots, (65536 - 576) / 64 = 1015 slots fit.
    chunk->slots = static_cast<uint32_t>((kChunkBytes - Chunk::kFirstSlot) / slot);
    chunk->index = index;
    return chunk;
}

// The first free slot in [from, to) of the chunk, or `to`.
uint32_t SlotPool::FirstFree(const Chunk& chunk, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to;) {
        // The shift drops slots below i and fills the top with zeros, which read as taken, so a
        // hit stays inside this word. Bits past the last slot are never set and read as free,
        // hence the check against `to`.
        const uint64_t free = ~chunk.taken[i / 64] >> (i % 64);
        if (free != 0) {
            const uint32_t found = i + static_cast<uint32_t>(std::countr_zero(free));
            return found < to ? found : to;
        }
        i = (i / 64 + 1) * 64;
    }
    return to;
}

void* SlotPool::Allocate(size_t size) {
#ifdef ENGINE_SLOT_POOL_OFF
    return ::operator new(size);
#else
    if (size == 0) size = 1;
    if (size > kMaxSlot) return ::operator new(size);
    // Rounds up to the granule: 100 bytes with a granule of 32 become 128.
    const size_t slot = (size + granule_ - 1) / granule_ * granule_;
    SizeClass& sc = ClassFor(slot);
    const size_t n = sc.chunks.size();
    // On from the cursor through every chunk, then the start of the cursor's chunk. The free
    // counts sit together, so passing full chunks does not touch them.
    for (size_t k = 0; k <= n && sc.freeSlots > 0; ++k) {
        const size_t c = (sc.cursorChunk + k) % n;
        if (sc.freeIn[c] == 0) continue;
        Chunk& chunk = *sc.chunks[c];
        const uint32_t from = k == 0 ? sc.cursorSlot : 0;
        const uint32_t to = k == n ? sc.cursorSlot : chunk.slots;
        const uint32_t i = FirstFree(chunk, from, to);
        if (i == to) continue;
        chunk.taken[i / 64] |= uint64_t{1} << (i % 64);
        --sc.freeIn[c];
        --sc.freeSlots;
        sc.cursorChunk = c;
        sc.cursorSlot = i + 1;
        return chunk.Slot(i);
    }
    Chunk& chunk = *sc.chunks.emplace_back(NewChunk(slot, static_cast<uint32_t>(n)));
    chunk.taken[0] = 1;
    sc.freeIn.push_back(chunk.slots - 1);
    sc.freeSlots += chunk.slots - 1;
    sc.cursorChunk = n;
    sc.cursorSlot = 1;
    return chunk.Slot(0);
#endif
}

void SlotPool::Free(void* p, size_t size) {
#ifdef ENGINE_SLOT_POOL_OFF
    ::operator delete(p, size);
#else
    if (!p) return;
    if (size == 0) size = 1;
    if (size > kMaxSlot) {
        ::operator delete(p, size);
        return;
    }
    // Chunks are aligned to their size, so clearing the low 16 bits of a slot's address gives its
    // header.
    auto* chunk = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~(kChunkBytes - 1));
    const auto i = static_cast<uint32_t>((static_cast<std::byte*>(p) - chunk->Slot(0)) / chunk->slot);
    chunk->taken[i / 64] &= ~(uint64_t{1} << (i % 64));
    SizeClass& sc = ClassFor(chunk->slot);
    ++sc.freeIn[chunk->index];
    ++sc.freeSlots;
#endif
}

}  // namespace engine
