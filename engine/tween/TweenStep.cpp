// Stepping tweens and sequences, ending them, and keeping the storage tidy.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Math.h"
#include "engine/tween/TweenStorage.h"

namespace engine {

using namespace tween_detail;

namespace {

bool TargetGone(Handle liveness) {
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
void Mix(const TweenRecord& t, float e, float inc, float* out) {
    for (int i = 0; i < N; ++i)
        out[i] = t.from[i] * (1.0f - e) + t.to[i] * e + inc * (t.to[i] - t.from[i]);
}

void Interpolate(const TweenRecord& t, float e, float inc, float* out) {
    const float w = 1.0f - e;
    switch (t.kind) {
        case ValueKind::Float:
            return Mix<1>(t, e, inc, out);
        case ValueKind::Vec2:
            return Mix<2>(t, e, inc, out);
        case ValueKind::Vec3:
            return Mix<3>(t, e, inc, out);
        case ValueKind::Vec4:
            return Mix<4>(t, e, inc, out);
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

TweenId TweenManager::Storage::Add(TweenRecord&& record, const TweenCold& extra) {
    const uint32_t index = AllocSlot();
    record.slot = index;
    cold[index] = extra;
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
    const uint32_t callback = t.onComplete;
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
    float current[4];
    std::memcpy(current, t.from, sizeof current);  // virtual tweens keep their fixed start
    if (ValueAccess& get = Cold(t).get) get(current);
    if (t.flags & kDead) return;
    float given[4];
    std::memcpy(given, t.to, sizeof given);
    const bool relative = t.flags & kRelative;
    const bool from = t.flags & kFrom;
    switch (t.kind) {
        case ValueKind::Float:
        case ValueKind::Vec2:
        case ValueKind::Vec3:
        case ValueKind::Vec4:
            for (int i = 0, n = Components(t.kind); i < n; ++i) {
                const float other = relative ? current[i] + given[i] : given[i];
                t.from[i] = from ? other : current[i];
                t.to[i] = from ? current[i] : other;
            }
            break;
        case ValueKind::Quat: {
            const Quat now = SafeNormalize(LoadQuat(current));
            const Quat other = SafeNormalize(relative ? now * LoadQuat(given) : LoadQuat(given));
            StoreQuat(from ? other : now, t.from);
            StoreQuat(from ? now : other, t.to);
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
                t.from[i] = start[i], t.to[i] = end[i];
            break;
        }
        case ValueKind::EulerLocalAdd:
            StoreQuat(SafeNormalize(LoadQuat(current)), t.from);
            break;  // `to` keeps the Euler offset
    }
}

inline void TweenManager::Storage::ApplyAt(TweenRecord& t, int64_t k, float u) {
    const bool backward = t.loopType == LoopType::Yoyo && (k & 1);
    const float e = Evaluate(t.ease, backward ? 1.0f - u : u);
    const float inc = t.loopType == LoopType::Incremental ? static_cast<float>(k) : 0.0f;
    float out[4];
    if (t.kind == ValueKind::Float) {  // the common case, kept free of the general switch
        Mix<1>(t, e, inc, out);
    } else {
        Interpolate(t, e, inc, out);
    }
    t.set(out);
}

inline bool TweenManager::Storage::Advance(TweenRecord& t, float dt) {
    if (t.duration <= 0.0f) {
        t.local = 0;
        if (t.loops < 0) {
            ++t.cycle;  // one zero-length cycle a frame
            return false;
        }
        t.cycle = t.loops - 1;
        return true;
    }
    t.local += dt;
    if (t.local < t.duration) return false;
    const double whole = std::min(std::floor(static_cast<double>(t.local) / t.duration), 1e15);
    if (t.loops >= 0 && whole > static_cast<double>(t.loops - 1 - t.cycle)) {
        t.cycle = t.loops - 1;
        t.local = t.duration;
        return true;
    }
    t.cycle += static_cast<int64_t>(whole);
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
        if (t.delayLeft > dt) {
            t.delayLeft -= dt;
            return;
        }
        dt -= t.delayLeft;
        t.delayLeft = 0;
        StartValues(t);
        if (t.flags & kDead) return;
    }
    const bool finished = Advance(t, dt);
    ApplyAt(t, t.cycle, t.duration > 0.0f ? t.local / t.duration : 1.0f);
    if (t.flags & kDead) return;
    if (t.onUpdate != kNone) {
        Run(t.onUpdate);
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
    const int64_t last = t.loops >= 0 ? t.loops - 1 : (t.flags & kInSequence) ? 0 : t.cycle;
    t.cycle = last;
    t.local = t.duration;
    ApplyAt(t, last, 1.0f);
    if (t.flags & kDead) return;
    if (t.onUpdate != kNone) {
        Run(t.onUpdate);
        if (t.flags & kDead) return;
    }
    Finish(t);
}

bool TweenManager::Storage::DriveChild(TweenRecord& c, float time, bool forward) {
    if (TargetGone(c.liveness)) {
        KillTween(c);
        return false;
    }
    float t = time - c.delay;
    if (!(c.flags & kStarted)) {
        if (!forward || t < 0.0f) return false;
        StartValues(c);
        if (c.flags & kDead) return false;
    }
    const int64_t cycles = c.loops < 0 ? 1 : c.loops;
    const float span = static_cast<float>(cycles) * c.duration;
    t = std::max(t, 0.0f);
    const bool atEnd = t >= span;
    int64_t k = cycles - 1;
    float u = 1.0f;
    if (!atEnd) {
        k = std::min(static_cast<int64_t>(t / c.duration), cycles - 1);
        u = std::clamp((t - static_cast<float>(k) * c.duration) / c.duration, 0.0f, 1.0f);
    }
    c.cycle = k;
    c.local = u * c.duration;
    ApplyAt(c, k, u);
    if (c.flags & kDead) return false;
    if (c.onUpdate != kNone) {
        Run(c.onUpdate);
        if (c.flags & kDead) return false;
    }
    return atEnd;
}

float TweenManager::Storage::ChildSpan(TweenId id) {
    const TweenRecord* c = FindTween(id);
    if (!c) return 0.0f;
    return c->delay + static_cast<float>(c->loops < 0 ? 1 : c->loops) * c->duration;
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
                if (c->onComplete != kNone) Run(c->onComplete);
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
        c->cycle = 0;
        c->local = 0;
        ApplyAt(*c, 0, 0.0f);
        if (!(c->flags & kDead) && c->onUpdate != kNone) Run(c->onUpdate);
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
    Release(t.onUpdate);
    Release(t.onComplete);
    Release(Cold(t).onValue);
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

void TweenManager::Storage::UpdateAll(float scaledDt, float realDt) {
    ++busy;  // records stay where they are until Flush
    for (size_t i = 0, n = tweens.size(); i < n; ++i) {
        TweenRecord& t = tweens[i];
        if (t.flags & (kDead | kInSequence | kPaused)) continue;
        StepTween(t, (t.flags & kRealTime) ? realDt : scaledDt);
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
