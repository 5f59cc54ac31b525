// Stepping tweens and sequences, ending them, and keeping the storage tidy.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Math.h"
#include "engine/tween/TweenStorage.h"
#include "engine/tween/TweenValues.h"

namespace engine {

using namespace tween_detail;

// Files a new tween under a fresh slot and returns the id that finds it again. The cold data and
// the ends are indexed by slot, so they stay put when the record itself moves. While busy is above
// zero a step may hold references into tweens, so the record waits in pendingTweens until
// MergePending; appending directly could reallocate the array under that step.
TweenId TweenManager::Storage::Add(TweenRecord&& record, const TweenCold& extra, const ValueEnds& values) {
    const uint32_t index = AllocSlot();
    record.slot = index;
    cold[index] = extra;
    ends[index] = values;
    Slot& slot = slots[index];
    if (busy > 0) {
        slot.kind = SlotKind::PendingTween;
        slot.index = static_cast<uint32_t>(pendingTweens.size());
        pendingTweens.push_back(record);
    } else {
        slot.kind = SlotKind::Tween;
        slot.index = static_cast<uint32_t>(tweens.size());
        tweens.push_back(record);
    }
    ++live;
    return {index, slot.generation};
}

// Works like the tween overload, but the record is moved because it owns its list of steps. A
// sequence made during an update waits in pendingSequences and so takes its first step on a later
// one.
TweenId TweenManager::Storage::Add(SequenceRecord&& record) {
    const uint32_t index = AllocSlot();
    record.slot = index;
    Slot& slot = slots[index];
    if (busy > 0) {
        slot.kind = SlotKind::PendingSequence;
        slot.index = static_cast<uint32_t>(pendingSequences.size());
        pendingSequences.push_back(std::move(record));
    } else {
        slot.kind = SlotKind::Sequence;
        slot.index = static_cast<uint32_t>(sequences.size());
        sequences.push_back(std::move(record));
    }
    ++live;
    return {index, slot.generation};
}

// Only marks the record. Its slot and callbacks stay valid until Compact or MergePending drops it,
// so a step still holding t can test kDead and leave. The early return keeps a second kill from
// lowering live twice or bumping the generation again.
void TweenManager::Storage::KillTween(TweenRecord& t) {
    if (t.flags & kDead) return;
    t.flags |= kDead;
    ++slots[t.slot].generation;  // the id reads as dead from now on
    --live;
    dirty = true;
}

void TweenManager::Storage::KillSequence(SequenceRecord& s) {
    if (s.flags & kDead) return;
    s.flags |= kDead;
    ++slots[s.slot].generation;
    --live;
    dirty = true;
    // A child that ended earlier no longer matches the id kept in its step, so FindTween gives
    // nothing for it and it is passed over.
    for (const SequenceStep& step : s.steps)
        if (TweenRecord* child = FindTween(step.tween)) KillTween(*child);
}

// The tween is killed before its callback runs, so the callback already sees a dead id and cannot
// end the tween a second time. The callback index is read first, and t is not touched after Run,
// which may do anything to the manager.
void TweenManager::Storage::Finish(TweenRecord& t) {
    const uint32_t callback = Cold(t).onComplete;
    KillTween(t);
    if (callback != kNone) Run(callback);
}

void TweenManager::Storage::Finish(SequenceRecord& s) {
    const uint32_t callback = s.onComplete;
    KillSequence(s);
    if (callback != kNone) Run(callback);
}

// Fixes both ends of the tween at the moment it starts. With a current value of 2 and a given 5, a
// relative tween runs 2 to 7, and adding From turns that into 7 to 2. kStarted is set before the
// getter runs, so completing the tween from inside the getter does not start it again.
void TweenManager::Storage::StartValues(TweenRecord& t) {
    t.flags |= kStarted;
    const bool relative = t.flags & kRelative;
    const bool from = t.flags & kFrom;
    if (t.kind == ValueKind::Float) {  // the common case, element by element as below
        float current[4] = {t.from};   // virtual tweens keep their fixed start
        if (ValueAccess& get = Cold(t).get) get(current);
        // The getter is outside code and may have killed this tween; its ends are then left alone.
        // Callers test kDead again after this returns.
        if (t.flags & kDead) return;
        const float other = relative ? current[0] + t.to : t.to;
        t.from = from ? other : current[0];
        t.to = from ? current[0] : other;
        return;
    }
    // Both ends are copied to locals before the getter runs, because it may add slots and so move
    // the storage behind Ends(t). Without a getter, current keeps the start value stored at
    // creation.
    float current[4], given[4];
    std::memcpy(current, Ends(t).from, sizeof current);
    std::memcpy(given, Ends(t).to, sizeof given);
    if (ValueAccess& get = Cold(t).get) get(current);
    if (t.flags & kDead) return;
    // Written here, then copied to where the kind keeps its ends.
    float fromOut[4], toOut[4];
    std::memcpy(fromOut, current, sizeof fromOut);
    std::memcpy(toOut, given, sizeof toOut);
    switch (t.kind) {
        case ValueKind::Float:
        case ValueKind::Vec2:
        case ValueKind::Vec3:
        case ValueKind::Vec4:
            for (int i = 0, n = Components(t.kind); i < n; ++i) {
                const float other = relative ? current[i] + given[i] : given[i];
                fromOut[i] = from ? other : current[i];
                toOut[i] = from ? current[i] : other;
            }
            break;
        case ValueKind::Quat: {
            // The relative product puts the offset on the right, which turns it about the target's
            // own axes. Swapping the operands would turn it about the parent's axes.
            const Quat now = SafeNormalize(LoadQuat(current));
            const Quat other = SafeNormalize(relative ? now * LoadQuat(given) : LoadQuat(given));
            StoreQuat(from ? other : now, fromOut);
            StoreQuat(from ? now : other, toOut);
            break;
        }
        case ValueKind::EulerFast:
        case ValueKind::EulerBeyond360: {
            const Vec3 now = QuatToEuler(SafeNormalize(LoadQuat(current)));
            const Vec3 offset(given[0], given[1], given[2]);
            const Vec3 other = relative ? now + offset : offset;
            const Vec3 start = from ? other : now;
            Vec3 end = from ? now : other;
            // Moves the end to the nearest equal angle: a start of 350 and an end of 10 differ by
            // 20, so the end becomes 370 and the tween does not swing back through 340 degrees.
            // Whole turns vanish here, so a relative 720 does not move at all; EulerBeyond360
            // skips this and keeps them.
            if (t.kind == ValueKind::EulerFast)
                for (int i = 0; i < 3; ++i)
                    end[i] = start[i] + DeltaAngle(start[i], end[i]);
            for (int i = 0; i < 3; ++i)
                fromOut[i] = start[i], toOut[i] = end[i];
            break;
        }
        case ValueKind::EulerLocalAdd:
            StoreQuat(SafeNormalize(LoadQuat(current)), fromOut);
            break;  // `to` keeps the Euler offset
    }
    ValueEnds& e = Ends(t);  // looked up again: the getter may have added slots
    std::memcpy(e.from, fromOut, sizeof fromOut);
    std::memcpy(e.to, toOut, sizeof toOut);
    Cold(t).cycleTurn = {};
}

// Moves the clock within the current cycle and returns true once the last cycle has ended. Cycle
// is the zero-based number of the cycle being played, and local is the time inside it.
inline bool TweenManager::Storage::Advance(TweenRecord& t, float dt) {
    if (t.duration <= 0.0f) {
        TweenCold& c = Cold(t);
        t.local = 0;
        if (c.loops < 0) {
            ++c.cycle;  // one zero-length cycle a frame
            return false;
        }
        // A tween without length ends on its first step, already on its last cycle, so looping
        // kinds still land where all their cycles would have taken them.
        c.cycle = c.loops - 1;
        return true;
    }
    t.local += dt;
    if (t.local < t.duration) return false;
    TweenCold& c = Cold(t);
    // Counts the cycles a long frame has passed. With a duration of 0.5, three loops and cycle 0,
    // a local of 1.2 gives 2 whole cycles, leaving cycle 2 at 0.2; a local of 1.5 gives 3, more
    // than the 2 remaining, so the tween ends. The cap keeps the later cast to int64_t in range
    // when the duration is tiny.
    const double whole = std::min(std::floor(static_cast<double>(t.local) / t.duration), 1e15);
    if (c.loops >= 0 && whole > static_cast<double>(c.loops - 1 - c.cycle)) {
        c.cycle = c.loops - 1;
        t.local = t.duration;
        return true;
    }
    c.cycle += static_cast<int64_t>(whole);
    // The subtraction is done in double and held at zero, as rounding could otherwise leave a
    // slightly negative time.
    t.local = std::max(0.0f, static_cast<float>(t.local - whole * t.duration));
    return false;
}

// One frame of a tween outside the fast runs: liveness, delay, start, clock, value, then
// callbacks. The getter, setter and update callback may each kill the tween, so kDead is tested
// after each before going on.
inline void TweenManager::Storage::StepTween(TweenRecord& t, float dt) {
    if (TargetGone(t.liveness)) {
        KillTween(t);
        return;
    }
    if (!(t.flags & kStarted)) {
        t.flags |= kStepped;
        TweenCold& c = Cold(t);
        if (c.delayLeft > dt) {
            c.delayLeft -= dt;
            return;
        }
        // Time left over from the delay goes into the first cycle: a delay of 0.2 and a frame of
        // 0.5 start the tween 0.3 in. This keeps tweens with different delays in step whatever the
        // frame rate.
        dt -= c.delayLeft;
        c.delayLeft = 0;
        StartValues(t);
        if (t.flags & kDead) return;
    }
    const bool finished = Advance(t, dt);
    // A zero duration is taken as fully played, which avoids dividing by zero.
    ApplyAt(t, t.duration > 0.0f ? t.local / t.duration : 1.0f);
    if (t.flags & kDead) return;
    if (t.flags & kHasUpdate) {
        Run(Cold(t).onUpdate);
        if (t.flags & kDead) return;
    }
    if (finished) Finish(t);
}

// Jumps to the end value and finishes. A tween still waiting out its delay is started first, since
// relative and From ends are not known until the target has been read.
void TweenManager::Storage::CompleteTween(TweenRecord& t) {
    if (t.flags & kDead) return;
    if (TargetGone(t.liveness)) {
        KillTween(t);
        return;
    }
    if (!(t.flags & kStarted)) {
        StartValues(t);
        if (t.flags & kDead) return;
    }
    // Endless loops end with the current cycle (inside a sequence they play once).
    TweenCold& cold = Cold(t);
    // The last cycle matters because its parity and count shape the final value: a yoyo of two
    // loops completes on cycle 1, which plays backwards, and so ends at its start value.
    cold.cycle = cold.loops >= 0 ? cold.loops - 1 : (t.flags & kInSequence) ? 0 : cold.cycle;
    t.local = t.duration;
    ApplyAt(t, 1.0f);
    if (t.flags & kDead) return;
    if (t.flags & kHasUpdate) {
        // The cold data is looked up again here, as the setter run by ApplyAt may have added
        // slots.
        Run(Cold(t).onUpdate);
        if (t.flags & kDead) return;
    }
    Finish(t);
}

// Must run before FreeSlot, because the callback indices are read through the slot. The flag is
// cleared too, since steps test kHasUpdate and not the index before calling Run.
void TweenManager::Storage::ReleaseCallbacks(TweenRecord& t) {
    TweenCold& c = Cold(t);
    Release(c.onUpdate);
    Release(c.onComplete);
    Release(c.onValue);
    t.flags &= ~kHasUpdate;
}

void TweenManager::Storage::ReleaseCallbacks(SequenceRecord& s) {
    Release(s.onUpdate);
    Release(s.onComplete);
    for (SequenceStep& step : s.steps)
        Release(step.callback);
}

// Drops dead records and closes the gaps in place, keeping the order of the rest. With the middle
// one of three dead, the third moves from 2 to 1 and its slot is pointed at 1, so existing ids
// still find it. Records move, so no reference into tweens or sequences may be held across this
// call.
void TweenManager::Storage::Compact() {
    size_t w = 0;
    for (size_t r = 0; r < tweens.size(); ++r) {
        TweenRecord& t = tweens[r];
        if (t.flags & kDead) {
            ReleaseCallbacks(t);
            FreeSlot(t.slot);
            continue;
        }
        if (w != r) {
            tweens[w] = t;
            slots[t.slot].index = static_cast<uint32_t>(w);
        }
        ++w;
    }
    tweens.resize(w);
    w = 0;
    for (size_t r = 0; r < sequences.size(); ++r) {
        SequenceRecord& s = sequences[r];
        if (s.flags & kDead) {
            ReleaseCallbacks(s);
            FreeSlot(s.slot);
            continue;
        }
        if (w != r) {
            sequences[w] = std::move(s);
            // The slot is read from the new place, since s has just been moved from.
            slots[sequences[w].slot].index = static_cast<uint32_t>(w);
        }
        ++w;
    }
    sequences.erase(sequences.begin() + static_cast<std::ptrdiff_t>(w), sequences.end());
    dirty = false;
}

// Moves records made while busy into the main arrays and repoints their slots from the pending
// list. One killed before it was ever merged is freed here and never joins them.
void TweenManager::Storage::MergePending() {
    for (TweenRecord& t : pendingTweens) {
        if (t.flags & kDead) {
            ReleaseCallbacks(t);
            FreeSlot(t.slot);
            continue;
        }
        slots[t.slot].kind = SlotKind::Tween;
        slots[t.slot].index = static_cast<uint32_t>(tweens.size());
        tweens.push_back(t);
    }
    pendingTweens.clear();
    for (SequenceRecord& s : pendingSequences) {
        if (s.flags & kDead) {
            ReleaseCallbacks(s);
            FreeSlot(s.slot);
            continue;
        }
        slots[s.slot].kind = SlotKind::Sequence;
        slots[s.slot].index = static_cast<uint32_t>(sequences.size());
        sequences.push_back(std::move(s));
    }
    pendingSequences.clear();
}

namespace {

// A float tween in mid-cycle with nothing to call back: only its clock and value move, and
// nothing outside its own line of memory is read.
constexpr uint16_t kRunMask =
    kDead | kInSequence | kPaused | kStarted | kHasUpdate | kYoyo | kIncremental | kDirect | kRealTime;

// Steps tweens from i on while they are such float tweens with this ease, binding and clock;
// returns where it stopped. The general step takes the one it stops at.
template <Ease E, bool Direct, bool RealTime>
size_t RunFloats(TweenRecord* tweens, size_t i, size_t n, float dt) {
    // Flags must match exactly: anything paused, looping by yoyo or increment, driven by a
    // sequence or with an update callback ends the run.
    constexpr uint16_t expected = kStarted | (Direct ? kDirect : 0) | (RealTime ? kRealTime : 0);
    for (; i < n; ++i) {
        TweenRecord& t = tweens[i];
        if ((t.flags & kRunMask) != expected || t.ease != E || t.kind != ValueKind::Float) break;
        const float local = t.local + dt;
        // Checked before anything is stored, so the general step can replay this frame from the
        // old clock. A cycle's end, a zero duration and a NaN time all fail the comparison. The
        // liveness test must also come first, because a direct tween writes straight into its
        // owner's memory.
        if (!(local < t.duration) || TargetGone(t.liveness)) break;
        t.local = local;
        const float e = EvaluateAs<E>(local / t.duration);
        float value = t.from * (1.0f - e) + t.to * e;  // mid-cycle: no loop increment to add
        if constexpr (Direct) {
            float* target;
            std::memcpy(&target, t.set.storage, sizeof target);
            *target = value;
        } else {
            t.set(&value);
        }
    }
    return i;
}

template <bool Direct, bool RealTime>
size_t RunFloats(Ease ease, TweenRecord* tweens, size_t i, size_t n, float dt) {
    // The ease is chosen once for the whole run and compiled into the loop, so a run also ends
    // where the ease changes.
    return WithEase(ease, [&]<Ease E>() { return RunFloats<E, Direct, RealTime>(tweens, i, n, dt); });
}

// The same for Vec2, Vec3 and Vec4 (colours) tweens, whose ends are in `ends`.
template <int N, bool Direct>
size_t RunVectors(TweenRecord* tweens, const std::vector<ValueEnds>& ends, size_t i, size_t n, float scaledDt,
                  float realDt) {
    constexpr ValueKind kind = N == 2 ? ValueKind::Vec2 : N == 3 ? ValueKind::Vec3 : ValueKind::Vec4;
    constexpr uint16_t expected = kStarted | (Direct ? kDirect : 0);
    for (; i < n; ++i) {
        TweenRecord& t = tweens[i];
        // The real-time flag is left out of the match because each tween here picks its own clock
        // and ease.
        if ((t.flags & (kRunMask & ~kRealTime)) != expected || t.kind != kind) break;
        const float local = t.local + ((t.flags & kRealTime) ? realDt : scaledDt);
        if (!(local < t.duration) || TargetGone(t.liveness)) break;
        t.local = local;
        const float e = Evaluate(t.ease, local / t.duration);
        const ValueEnds& v = ends[t.slot];  // read before the setter, which may add slots
        float out[4];
        Mix<N>(v.from, v.to, e, 0.0f, out);
        if constexpr (Direct) {
            float* target;
            std::memcpy(&target, t.set.storage, sizeof target);
            // Copies only N floats, so a Vec2 leaves the memory after it untouched.
            std::memcpy(target, out, sizeof(float) * N);
        } else {
            t.set(out);
        }
    }
    return i;
}

template <int N>
size_t RunVectors(bool direct, TweenRecord* tweens, const std::vector<ValueEnds>& ends, size_t i, size_t n,
                  float scaledDt, float realDt) {
    return direct ? RunVectors<N, true>(tweens, ends, i, n, scaledDt, realDt)
                  : RunVectors<N, false>(tweens, ends, i, n, scaledDt, realDt);
}

}  // namespace

// Steps loose tweens in storage order, taking runs of simple ones through the fast loops, then the
// sequences. The counts are fixed before each loop and new records go to the pending lists, so
// nothing created here is stepped in this update.
void TweenManager::Storage::UpdateAll(float scaledDt, float realDt) {
    ++busy;  // records stay where they are until Flush
    for (size_t i = 0, n = tweens.size(); i < n;) {
        TweenRecord& t = tweens[i];
        const uint16_t flags = t.flags;
        const bool running = (flags & (kRunMask & ~(kDirect | kRealTime))) == kStarted;
        if (running && t.kind != ValueKind::Float && t.kind <= ValueKind::Vec4) {
            const bool direct = flags & kDirect;
            const size_t next = t.kind == ValueKind::Vec2
                                    ? RunVectors<2>(direct, tweens.data(), ends, i, n, scaledDt, realDt)
                                : t.kind == ValueKind::Vec3
                                    ? RunVectors<3>(direct, tweens.data(), ends, i, n, scaledDt, realDt)
                                    : RunVectors<4>(direct, tweens.data(), ends, i, n, scaledDt, realDt);
            // An unchanged index means the run refused its first tween, for instance because its
            // cycle ends this frame. It has to fall through to StepTween; continuing would loop on
            // it for ever. No setter has run in that case, so the flags read above still hold.
            if (next != i) {
                i = next;
                continue;
            }
        }
        if (running && t.kind == ValueKind::Float) {
            // Setters may add tweens, but only to the pending list: the storage stays put.
            const bool direct = flags & kDirect;
            const size_t next =
                (flags & kRealTime)
                    ? (direct ? RunFloats<true, true>(t.ease, tweens.data(), i, n, realDt)
                              : RunFloats<false, true>(t.ease, tweens.data(), i, n, realDt))
                    : (direct ? RunFloats<true, false>(t.ease, tweens.data(), i, n, scaledDt)
                              : RunFloats<false, false>(t.ease, tweens.data(), i, n, scaledDt));
            if (next != i) {
                i = next;
                continue;
            }
        }
        // Tweens inside a sequence are passed over, as StepSequence drives them on the sequence's
        // clock.
        if (!(flags & (kDead | kInSequence | kPaused))) StepTween(t, (flags & kRealTime) ? realDt : scaledDt);
        ++i;
    }
    for (size_t i = 0, n = sequences.size(); i < n; ++i) {
        SequenceRecord& q = sequences[i];
        if (q.flags & (kDead | kPaused)) continue;
        StepSequence(q, (q.flags & kRealTime) ? realDt : scaledDt);
    }
    --busy;
    Flush();
}

// Tidies up once no step holds a record. Busy is raised again because resetting a callback
// destroys what it captured, and such a destructor may create tweens; those go to the pending
// lists and are taken in by the second MergePending.
void TweenManager::Storage::Flush() {
    ++busy;
    if (dirty) Compact();
    MergePending();
    // The size is read on each pass and the index copied out first, since a destructor run by
    // Reset may release more callbacks and grow this list.
    for (size_t i = 0; i < releasedCallbacks.size(); ++i) {
        const uint32_t index = releasedCallbacks[i];
        callbacks[index].Reset();
        freeCallbacks.push_back(index);
    }
    releasedCallbacks.clear();
    --busy;
    MergePending();
}

}  // namespace engine
