// Stepping tweens and sequences, ending them, and keeping the storage tidy.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Math.h"
#include "engine/tween/TweenStorage.h"

namespace engine {

using namespace tween_detail;

namespace {

inline bool TargetGone(Handle liveness) {
    return liveness && HandleRegistry::Resolve(liveness) == nullptr;
}

int Components(ValueKind kind) {
    switch (kind) {
        case ValueKind::Float:
            return 1;
        case ValueKind::Vec2:
            return 2;
        case ValueKind::Vec3:
            return 3;
        default:
            return 4;
    }
}

Quat LoadQuat(const float* v) {
    return ValueTraits<Quat>::Load(v);
}
void StoreQuat(const Quat& q, float* out) {
    ValueTraits<Quat>::Store(q, out);
}

Quat SafeNormalize(const Quat& q) {
    const float len2 = glm::dot(q, q);
    return len2 > 1e-12f ? q / std::sqrt(len2) : glm::identity<Quat>();
}

// The rotation q repeated `times` times.
Quat QuatPower(Quat q, float times) {
    q = SafeNormalize(q);
    if (q.w < 0) q = -q;
    const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    if (s < 1e-7f) return glm::identity<Quat>();
    const float angle = 2.0f * std::acos(std::min(q.w, 1.0f));
    return glm::angleAxis(angle * times, Vec3(q.x, q.y, q.z) / s);
}

// `inc` whole cycles already played (incremental loops) shift the value by inc times the change.
// Weights (1-e, e) keep both ends exact.
template <int N>
inline void Mix(const float* from, const float* to, float e, float inc, float* out) {
    for (int i = 0; i < N; ++i)
        out[i] = from[i] * (1.0f - e) + to[i] * e + inc * (to[i] - from[i]);
}

// The kinds other than Float, whose ends TweenCold keeps.
void Interpolate(ValueKind kind, const ValueEnds& t, float e, float inc, float* out) {
    const float w = 1.0f - e;
    switch (kind) {
        case ValueKind::Float:
            return Mix<1>(t.from, t.to, e, inc, out);
        case ValueKind::Vec2:
            return Mix<2>(t.from, t.to, e, inc, out);
        case ValueKind::Vec3:
            return Mix<3>(t.from, t.to, e, inc, out);
        case ValueKind::Vec4:
            return Mix<4>(t.from, t.to, e, inc, out);
        case ValueKind::Quat: {
            const Quat a = LoadQuat(t.from);
            const Quat b = LoadQuat(t.to);
            Quat q = e == 0.0f ? a : e == 1.0f ? b : glm::slerp(a, b, e);
            if (inc != 0.0f) q = QuatPower(b * glm::inverse(a), inc) * q;
            StoreQuat(q, out);
            return;
        }
        case ValueKind::EulerFast:
        case ValueKind::EulerBeyond360: {
            Vec3 euler;
            for (int i = 0; i < 3; ++i)
                euler[i] = t.from[i] * w + t.to[i] * e + inc * (t.to[i] - t.from[i]);
            StoreQuat(EulerToQuat(euler), out);
            return;
        }
        case ValueKind::EulerLocalAdd: {
            const Vec3 delta(t.to[0], t.to[1], t.to[2]);
            Quat added = EulerToQuat(delta * e);
            if (inc != 0.0f) added = QuatPower(EulerToQuat(delta), inc) * added;
            StoreQuat(LoadQuat(t.from) * added, out);
            return;
        }
    }
}

}  // namespace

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
    for (const SequenceStep& step : s.steps)
        if (TweenRecord* child = FindTween(step.tween)) KillTween(*child);
}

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

void TweenManager::Storage::StartValues(TweenRecord& t) {
    t.flags |= kStarted;
    const bool relative = t.flags & kRelative;
    const bool from = t.flags & kFrom;
    if (t.kind == ValueKind::Float) {  // the common case, element by element as below
        float current[4] = {t.from};   // virtual tweens keep their fixed start
        if (ValueAccess& get = Cold(t).get) get(current);
        if (t.flags & kDead) return;
        const float other = relative ? current[0] + t.to : t.to;
        t.from = from ? other : current[0];
        t.to = from ? current[0] : other;
        return;
    }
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
}

inline void TweenManager::Storage::ApplyAt(TweenRecord& t, float u) {
    bool backward = false;
    float inc = 0.0f;
    if (t.flags & (kYoyo | kIncremental)) {
        const int64_t k = Cold(t).cycle;
        backward = (t.flags & kYoyo) && (k & 1);
        inc = (t.flags & kIncremental) ? static_cast<float>(k) : 0.0f;
    }
    const float e = Evaluate(t.ease, backward ? 1.0f - u : u);
    float out[4];
    if (t.kind == ValueKind::Float) {  // the common case, kept free of the general switch
        Mix<1>(&t.from, &t.to, e, inc, out);
    } else {
        Interpolate(t.kind, Ends(t), e, inc, out);
    }
    if (t.flags & kDirect) {
        float* target;
        std::memcpy(&target, t.set.storage, sizeof target);
        std::memcpy(target, out, sizeof(float) * static_cast<size_t>(Components(t.kind)));
    } else {
        t.set(out);
    }
}

inline bool TweenManager::Storage::Advance(TweenRecord& t, float dt) {
    if (t.duration <= 0.0f) {
        TweenCold& c = Cold(t);
        t.local = 0;
        if (c.loops < 0) {
            ++c.cycle;  // one zero-length cycle a frame
            return false;
        }
        c.cycle = c.loops - 1;
        return true;
    }
    t.local += dt;
    if (t.local < t.duration) return false;
    TweenCold& c = Cold(t);
    const double whole = std::min(std::floor(static_cast<double>(t.local) / t.duration), 1e15);
    if (c.loops >= 0 && whole > static_cast<double>(c.loops - 1 - c.cycle)) {
        c.cycle = c.loops - 1;
        t.local = t.duration;
        return true;
    }
    c.cycle += static_cast<int64_t>(whole);
    t.local = std::max(0.0f, static_cast<float>(t.local - whole * t.duration));
    return false;
}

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
        dt -= c.delayLeft;
        c.delayLeft = 0;
        StartValues(t);
        if (t.flags & kDead) return;
    }
    const bool finished = Advance(t, dt);
    ApplyAt(t, t.duration > 0.0f ? t.local / t.duration : 1.0f);
    if (t.flags & kDead) return;
    if (t.flags & kHasUpdate) {
        Run(Cold(t).onUpdate);
        if (t.flags & kDead) return;
    }
    if (finished) Finish(t);
}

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
    cold.cycle = cold.loops >= 0 ? cold.loops - 1 : (t.flags & kInSequence) ? 0 : cold.cycle;
    t.local = t.duration;
    ApplyAt(t, 1.0f);
    if (t.flags & kDead) return;
    if (t.flags & kHasUpdate) {
        Run(Cold(t).onUpdate);
        if (t.flags & kDead) return;
    }
    Finish(t);
}

bool TweenManager::Storage::DriveChild(TweenRecord& c, float time, bool forward) {
    if (TargetGone(c.liveness)) {
        KillTween(c);
        return false;
    }
    float t = time - Cold(c).delay;
    if (!(c.flags & kStarted)) {
        if (!forward || t < 0.0f) return false;
        StartValues(c);
        if (c.flags & kDead) return false;
    }
    const int64_t cycles = Cold(c).loops < 0 ? 1 : Cold(c).loops;
    const float span = static_cast<float>(cycles) * c.duration;
    t = std::max(t, 0.0f);
    const bool atEnd = t >= span;
    int64_t k = cycles - 1;
    float u = 1.0f;
    if (!atEnd) {
        k = std::min(static_cast<int64_t>(t / c.duration), cycles - 1);
        u = std::clamp((t - static_cast<float>(k) * c.duration) / c.duration, 0.0f, 1.0f);
    }
    Cold(c).cycle = k;
    c.local = u * c.duration;
    ApplyAt(c, u);
    if (c.flags & kDead) return false;
    if (c.flags & kHasUpdate) {
        Run(Cold(c).onUpdate);
        if (c.flags & kDead) return false;
    }
    return atEnd;
}

float TweenManager::Storage::ChildSpan(TweenId id) {
    const TweenRecord* c = FindTween(id);
    if (!c) return 0.0f;
    const TweenCold& cold = this->cold[c->slot];
    return cold.delay + static_cast<float>(cold.loops < 0 ? 1 : cold.loops) * c->duration;
}

void TweenManager::Storage::Layout(SequenceRecord& s) {
    using Place = SequenceStep::Place;
    float end = 0.0f;
    float lastAppend = 0.0f;
    for (SequenceStep& step : s.steps) {
        switch (step.place) {
            case Place::Append:
                step.span = ChildSpan(step.tween);
                step.at = lastAppend = end;
                end += step.span;
                break;
            case Place::Join:
                step.span = ChildSpan(step.tween);
                step.at = lastAppend;
                end = std::max(end, step.at + step.span);
                break;
            case Place::Insert:
                step.span = ChildSpan(step.tween);
                step.at = step.param;
                end = std::max(end, step.at + step.span);
                break;
            case Place::Interval:
                step.at = lastAppend = end;
                end += step.param;
                break;
            case Place::AppendCall:
                step.at = end;
                break;
            case Place::InsertCall:
                step.at = step.param;
                end = std::max(end, step.at);
                break;
        }
    }
    std::erase_if(s.steps, [](const SequenceStep& step) { return step.place == Place::Interval; });
    // Insertion sort: stable, in place, and steps are few.
    for (size_t i = 1; i < s.steps.size(); ++i)
        for (size_t j = i; j > 0 && s.steps[j - 1].at > s.steps[j].at; --j)
            std::swap(s.steps[j - 1], s.steps[j]);
    s.duration = end;
}

void TweenManager::Storage::StartSequence(SequenceRecord& s) {
    Layout(s);
    s.flags |= kStarted | kIncludeStart;
    s.position = 0;
    s.playhead = 0;
    s.cycle = 0;
}

float TweenManager::Storage::Playhead(const SequenceRecord& s, float position) {
    const float d = s.duration;
    if (d <= 0.0f) return 0.0f;
    const bool backward = s.loopType == LoopType::Yoyo && (s.cycle & 1);
    if (s.ease == Ease::Linear) return backward ? d - position : position;
    const float u = position / d;
    return d * Evaluate(s.ease, backward ? 1.0f - u : u);
}

void TweenManager::Storage::Drive(SequenceRecord& s, float a, float b) {
    s.flags |= kDriving;
    // Callbacks fire when the playhead passes them in the cycle's own direction.
    const bool forwardCycle = !(s.loopType == LoopType::Yoyo && (s.cycle & 1));
    const bool includeStart = s.flags & kIncludeStart;
    const size_t n = s.steps.size();
    if (b >= a) {
        for (size_t i = 0; i < n && !(s.flags & kDead); ++i) {
            SequenceStep& step = s.steps[i];
            if (step.at > b) break;
            if (step.callback != kNone) {
                if (forwardCycle && (step.at > a || (includeStart && step.at >= a))) Run(step.callback);
                continue;
            }
            if (step.done) continue;
            TweenRecord* c = FindTween(step.tween);
            if (!c) continue;
            if (DriveChild(*c, b - step.at, true) && !(s.flags & kDead)) {
                step.done = true;
                if (const uint32_t done = Cold(*c).onComplete; done != kNone) Run(done);
            }
        }
    } else {
        for (size_t i = n; i-- > 0 && !(s.flags & kDead);) {
            SequenceStep& step = s.steps[i];
            if (step.at >= a) continue;  // not reached yet
            if (step.callback != kNone) {
                if (!forwardCycle && step.at >= b) Run(step.callback);
                continue;
            }
            if (step.at + step.span < b) continue;  // stays at its end
            TweenRecord* c = FindTween(step.tween);
            if (!c) continue;
            if (!DriveChild(*c, b - step.at, false)) step.done = false;
        }
    }
    s.flags &= ~kDriving;
}

void TweenManager::Storage::MoveTo(SequenceRecord& s, float playhead) {
    Drive(s, s.playhead, playhead);
    s.playhead = playhead;
    s.flags &= ~kIncludeStart;
}

void TweenManager::Storage::Rewind(SequenceRecord& s) {
    for (size_t i = s.steps.size(); i-- > 0 && !(s.flags & kDead);) {
        SequenceStep& step = s.steps[i];
        step.done = false;
        if (step.callback != kNone) continue;
        TweenRecord* c = FindTween(step.tween);
        if (!c || !(c->flags & kStarted)) continue;
        if (TargetGone(c->liveness)) {
            KillTween(*c);
            continue;
        }
        Cold(*c).cycle = 0;
        c->local = 0;
        ApplyAt(*c, 0.0f);
        if (!(c->flags & kDead) && (c->flags & kHasUpdate)) Run(Cold(*c).onUpdate);
    }
    s.playhead = 0;
    s.flags |= kIncludeStart;
}

bool TweenManager::Storage::AdvanceSequence(SequenceRecord& s, float dt) {
    constexpr uint16_t kInterrupted = kDead | kCompleteRequested;
    const float d = s.duration;
    s.position += dt;
    for (;;) {
        const bool cycleEnd = d <= 0.0f || s.position >= d;
        MoveTo(s, Playhead(s, cycleEnd ? d : s.position));
        if (s.flags & kInterrupted) return false;
        if (!cycleEnd) return false;
        if (s.loops >= 0 && s.cycle >= s.loops - 1) {
            s.position = d;
            return true;
        }
        ++s.cycle;
        s.position = d > 0.0f ? s.position - d : 0.0f;  // the overshoot carries into the next cycle
        if (s.loopType != LoopType::Yoyo) {
            Rewind(s);
            if (s.flags & kInterrupted) return false;
        }
        if (d <= 0.0f) return false;  // zero-length cycles: one a frame
    }
}

void TweenManager::Storage::StepSequence(SequenceRecord& s, float dt) {
    if (TargetGone(s.liveness)) {
        KillSequence(s);
        return;
    }
    s.flags |= kStepped;
    if (!(s.flags & kStarted)) {
        if (s.delayLeft > dt) {
            s.delayLeft -= dt;
            return;
        }
        dt -= s.delayLeft;
        s.delayLeft = 0;
        StartSequence(s);
    }
    const bool finished = AdvanceSequence(s, dt);
    if (s.flags & kDead) return;
    if (s.flags & kCompleteRequested) {
        CompleteSequence(s);
        return;
    }
    if (s.onUpdate != kNone) {
        Run(s.onUpdate);
        if (s.flags & kDead) return;
    }
    if (finished) Finish(s);
}

void TweenManager::Storage::CompleteSequence(SequenceRecord& s) {
    if (s.flags & kDead) return;
    if (s.flags & kDriving) {  // asked from one of its own callbacks: finish once that move is done
        s.flags |= kCompleteRequested;
        return;
    }
    s.flags &= ~kCompleteRequested;
    if (TargetGone(s.liveness)) {
        KillSequence(s);
        return;
    }
    if (!(s.flags & kStarted)) StartSequence(s);
    MoveTo(s, Playhead(s, s.duration));
    if (s.flags & kDead) return;
    if (s.loops >= 0 && s.cycle < s.loops - 1) {
        // Restart cycles all end alike; a yoyo may still owe the way back.
        const int64_t last = s.loops - 1;
        const bool turns = s.loopType == LoopType::Yoyo && ((last - s.cycle) & 1);
        s.cycle = last;
        if (turns) {
            MoveTo(s, Playhead(s, s.duration));
            if (s.flags & kDead) return;
        }
    }
    s.flags &= ~kCompleteRequested;
    s.position = s.duration;
    if (s.onUpdate != kNone) {
        Run(s.onUpdate);
        if (s.flags & kDead) return;
    }
    Finish(s);
}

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
            slots[sequences[w].slot].index = static_cast<uint32_t>(w);
        }
        ++w;
    }
    sequences.erase(sequences.begin() + static_cast<std::ptrdiff_t>(w), sequences.end());
    dirty = false;
}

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
    constexpr uint16_t expected = kStarted | (Direct ? kDirect : 0) | (RealTime ? kRealTime : 0);
    for (; i < n; ++i) {
        TweenRecord& t = tweens[i];
        if ((t.flags & kRunMask) != expected || t.ease != E || t.kind != ValueKind::Float) break;
        const float local = t.local + dt;
        if (!(local < t.duration) || TargetGone(t.liveness)) break;
        t.local = local;
        float value;
        Mix<1>(&t.from, &t.to, EvaluateAs<E>(local / t.duration), 0.0f, &value);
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

void TweenManager::Storage::Flush() {
    ++busy;
    if (dirty) Compact();
    MergePending();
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
