#pragma once
// Internal to the tween engine: the records a TweenManager keeps and the operations on them.
// Only engine/tween/*.cpp include this.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "engine/tween/Tween.h"

namespace engine {
namespace tween_detail {

inline constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

enum Flag : uint16_t {
    kRealTime = 1u << 0,
    kStarted = 1u << 1,
    kPaused = 1u << 2,
    kRelative = 1u << 3,
    kFrom = 1u << 4,
    kInSequence = 1u << 5,
    kDead = 1u << 6,
    kStepped = 1u << 7,            // an Update has seen it: its set-up is fixed
    kDriving = 1u << 8,            // sequence: its steps are being moved right now
    kCompleteRequested = 1u << 9,  // sequence: completed from inside its own move
    kIncludeStart = 1u << 10,      // sequence: the next move also fires callbacks at its start
    // Tweens: copies of what the step would otherwise look up in TweenCold.
    kYoyo = 1u << 11,         // loopType is Yoyo
    kIncremental = 1u << 12,  // loopType is Incremental
    kHasUpdate = 1u << 13,    // an OnUpdate callback is attached
    kDirect = 1u << 14,       // set.storage holds a float* the value is written to
};

// What a running tween's step reads, in one cache line. A float tween keeps its ends here;
// the other kinds keep theirs in TweenCold, with everything needed only at the start, at a
// cycle's end, for callbacks or by sequences.
struct alignas(64) TweenRecord {
    ValueAccess set;
    Handle liveness{};
    float duration = 0;
    float local = 0;  // time into the current cycle
    float from = 0;   // ValueKind::Float: until the start, `to` is the end value as given
    float to = 0;
    uint32_t slot = 0;
    uint16_t flags = 0;
    ValueKind kind = ValueKind::Float;
    Ease ease = kDefaultEase;
};
static_assert(sizeof(TweenRecord) == 64);

// The ends of the kinds other than Float, by slot. Holds no callable, so it may grow (and
// move) while user code runs; no reference to it is kept across a call out.
struct ValueEnds {
    float from[4] = {};
    float to[4] = {};  // until the start: the end value as given
};

// A rotation looping incrementally: the whole cycles' turn, worked out once a cycle for the
// count of cycles `cycles` (0: none yet).
struct CycleTurn {
    float turn[4] = {};
    float cycles = 0;
};

// Kept by slot, so it never moves.
struct TweenCold {
    ValueAccess get;
    const void* target = nullptr;
    TweenId parent{};  // owning sequence
    int64_t cycle = 0;
    float delayLeft = 0;
    float delay = 0;
    int32_t loops = 1;  // -1: for ever
    uint32_t onValue = kNone;
    uint32_t onUpdate = kNone;
    uint32_t onComplete = kNone;
    LoopType loopType = LoopType::Restart;
    CycleTurn cycleTurn;  // reset whenever the ends are written
};

struct SequenceStep {
    enum class Place : uint8_t { Append, Join, Insert, Interval, AppendCall, InsertCall };
    Place place = Place::Append;
    float param = 0;  // insert time or interval length
    TweenId tween{};
    uint32_t callback = kNone;
    float at = 0;  // laid out when the sequence starts
    float span = 0;
    bool done = false;  // reached its end in the current pass
};

struct SequenceRecord {
    std::vector<SequenceStep> steps;
    const void* target = nullptr;
    Handle liveness{};
    float duration = 0;
    float delay = 0;
    float delayLeft = 0;
    float position = 0;  // linear time into the current cycle
    float playhead = 0;  // eased timeline position the steps were last moved to
    int64_t cycle = 0;
    int32_t loops = 1;
    uint32_t slot = 0;
    uint32_t onUpdate = kNone;
    uint32_t onComplete = kNone;
    uint16_t flags = 0;
    Ease ease = Ease::Linear;
    LoopType loopType = LoopType::Restart;
};

// Grows by fixed blocks that never move, so an element stays put while user code runs (a getter
// kept here may add tweens); indexing is a shift and a mask.
template <class T>
class StableArray {
  public:
    static constexpr size_t kBlockBits = 8;
    static constexpr size_t kBlock = size_t{1} << kBlockBits;

    T& operator[](size_t i) { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    const T& operator[](size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    size_t size() const { return size_; }
    void emplace_back() {
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<T[]>(kBlock));
        blocks_[size_ >> kBlockBits][size_ & (kBlock - 1)] = T{};
        ++size_;
    }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

enum class SlotKind : uint8_t { Free, Tween, PendingTween, Sequence, PendingSequence };
struct Slot {
    uint32_t generation = 1;
    uint32_t index = 0;
    SlotKind kind = SlotKind::Free;
};

inline int32_t NormalizeLoops(int cycles) {
    return cycles < 0 ? -1 : std::max(cycles, 1);
}
// Durations and delays: NaN or negative counts as zero.
inline float NonNegative(float v) {
    return v > 0.0f ? v : 0.0f;
}
// A frame's time: infinite counts as zero too.
inline float FrameTime(float dt) {
    return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
}

}  // namespace tween_detail

struct TweenManager::Storage {
    using TweenRecord = tween_detail::TweenRecord;
    using TweenCold = tween_detail::TweenCold;
    using ValueEnds = tween_detail::ValueEnds;
    using SequenceRecord = tween_detail::SequenceRecord;
    using SequenceStep = tween_detail::SequenceStep;
    using Slot = tween_detail::Slot;
    using SlotKind = tween_detail::SlotKind;
    using SmallCallback = tween_detail::SmallCallback;

    std::vector<TweenRecord> tweens;
    std::deque<TweenRecord> pendingTweens;  // created while user code runs; stable addresses
    std::vector<SequenceRecord> sequences;
    std::deque<SequenceRecord> pendingSequences;
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never issued
    // By slot (slot 0 too, never issued); a getter kept here may run while it grows.
    tween_detail::StableArray<TweenCold> cold = [] {
        tween_detail::StableArray<TweenCold> array;
        array.emplace_back();
        return array;
    }();
    std::vector<ValueEnds> ends = std::vector<ValueEnds>(1);  // by slot
    std::vector<uint32_t> freeSlots;
    std::deque<SmallCallback> callbacks;  // never moved: a callback may run while others are added
    std::vector<uint32_t> freeCallbacks;
    std::vector<uint32_t> releasedCallbacks;  // reset at the next flush, when none can be running
    int busy = 0;                             // > 0 while user code may run
    int live = 0;
    bool dirty = false;  // dead records wait for compaction

    // ---- ids and records

    uint32_t AllocSlot() {
        if (!freeSlots.empty()) {
            const uint32_t slot = freeSlots.back();
            freeSlots.pop_back();
            return slot;
        }
        slots.emplace_back();
        cold.emplace_back();
        ends.emplace_back();
        return static_cast<uint32_t>(slots.size() - 1);
    }
    void FreeSlot(uint32_t slot) {
        slots[slot].kind = SlotKind::Free;
        freeSlots.push_back(slot);
    }
    const Slot* Lookup(TweenId id) const {
        if (id.index == 0 || id.index >= slots.size()) return nullptr;
        const Slot& slot = slots[id.index];
        return slot.generation == id.generation ? &slot : nullptr;
    }
    TweenRecord* FindTween(TweenId id) {
        const Slot* slot = Lookup(id);
        if (!slot) return nullptr;
        if (slot->kind == SlotKind::Tween) return &tweens[slot->index];
        if (slot->kind == SlotKind::PendingTween) return &pendingTweens[slot->index];
        return nullptr;
    }
    SequenceRecord* FindSequence(TweenId id) {
        const Slot* slot = Lookup(id);
        if (!slot) return nullptr;
        if (slot->kind == SlotKind::Sequence) return &sequences[slot->index];
        if (slot->kind == SlotKind::PendingSequence) return &pendingSequences[slot->index];
        return nullptr;
    }

    TweenCold& Cold(const TweenRecord& t) { return cold[t.slot]; }
    ValueEnds& Ends(const TweenRecord& t) { return ends[t.slot]; }

    TweenId Add(TweenRecord&& record, const TweenCold& extra, const ValueEnds& values = {});
    TweenId Add(SequenceRecord&& record);

    // ---- callbacks

    uint32_t AllocCallback() {
        if (!freeCallbacks.empty()) {
            const uint32_t index = freeCallbacks.back();
            freeCallbacks.pop_back();
            return index;
        }
        callbacks.emplace_back();
        return static_cast<uint32_t>(callbacks.size() - 1);
    }
    void Release(uint32_t& index) {
        if (index != tween_detail::kNone) releasedCallbacks.push_back(index);
        index = tween_detail::kNone;
    }
    void Run(uint32_t index) { callbacks[index](); }

    // One frame: every top-level tween, then every sequence, then Flush.
    void UpdateAll(float scaledDt, float realDt);

    // ---- ending

    void KillTween(TweenRecord& t);
    void KillSequence(SequenceRecord& s);
    // Dead before OnComplete runs, so the callback sees the id as ended and cannot re-enter.
    void Finish(TweenRecord& t);
    void Finish(SequenceRecord& s);

    // ---- tweens

    void StartValues(TweenRecord& t);

    // The per-frame path, inline so the frame loop in TweenStep.cpp (their only user) has no calls
    // but the setter's.
    // Sets the value for progress u in [0, 1] of the current cycle.
    inline void ApplyAt(TweenRecord& t, float u);
    // Moves a running top-level tween's clock; true when its last cycle has ended.
    inline bool Advance(TweenRecord& t, float dt);
    inline void StepTween(TweenRecord& t, float dt);
    void CompleteTween(TweenRecord& t);

    // Puts a tween inside a sequence at `time` seconds from its step's start (its delay
    // included). True when it is at its end.
    bool DriveChild(TweenRecord& c, float time, bool forward);

    // ---- sequences

    float ChildSpan(TweenId id);
    void Layout(SequenceRecord& s);
    void StartSequence(SequenceRecord& s);

    // Timeline position for `position` seconds into the current cycle, after the sequence's ease
    // and the direction of a yoyo cycle.
    static float Playhead(const SequenceRecord& s, float position);

    // Moves every step from timeline position a to b, in timeline order, so steps that end on
    // the way end before later ones start (and read their end values).
    void Drive(SequenceRecord& s, float a, float b);
    void MoveTo(SequenceRecord& s, float playhead);

    // Back to the start for a restart cycle; last steps first so the earliest start values win.
    void Rewind(SequenceRecord& s);

    // True when the last cycle has ended.
    bool AdvanceSequence(SequenceRecord& s, float dt);
    void StepSequence(SequenceRecord& s, float dt);

    // Runs the rest of the timeline at once: remaining steps end in order, their callbacks run.
    void CompleteSequence(SequenceRecord& s);

    // ---- housekeeping

    void ReleaseCallbacks(TweenRecord& t);
    void ReleaseCallbacks(SequenceRecord& s);
    void Compact();
    void MergePending();

    // End of Update: dead records go, pending ones join, released callbacks are destroyed (their
    // captures' destructors are user code, so creations there wait in the pending lists again).
    void Flush();

    // After a kill or complete made outside Update: tweens its callbacks created join now.
    void EndBusy() {
        if (--busy == 0) MergePending();
    }

    void AddTweenStep(TweenId sequence, SequenceStep::Place place, float time, TweenId tween);

    // For the builders, which hold a manager pointer and an id.
    static TweenRecord* TweenOf(TweenManager* manager, TweenId id) {
        return manager ? manager->storage_->FindTween(id) : nullptr;
    }
    static SequenceRecord* SequenceOf(TweenManager* manager, TweenId id) {
        return manager ? manager->storage_->FindSequence(id) : nullptr;
    }
};

}  // namespace engine
