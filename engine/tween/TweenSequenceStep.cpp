// Stepping sequences: laying out their steps, driving the children under the playhead, loops,
// and ending them.

#include <algorithm>
#include <cmath>

#include "engine/tween/TweenStorage.h"
#include "engine/tween/TweenValues.h"

namespace engine {

using namespace tween_detail;

// Plays a sequence by turning elapsed time into a playhead and moving that playhead through its
// steps. StepSequence waits out the delay, then AdvanceSequence walks the cycles; Playhead maps
// cycle time to the timeline, MoveTo has Drive cover the way from the old place to the new one,
// and Drive sets the children it reaches through DriveChild. Layout must come first, since Drive
// depends on sorted steps. Children that reach their end are not killed, so later cycles can
// replay them.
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
        // With a duration of 2, 3 loops and t = 5, k is 2 and u is 0.5. A zero duration never gets
        // here, as t >= span already holds.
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

// `end` is the furthest point so far, `lastAppend` the start that a Join shares. Append 2, Join 3,
// Append 1 gives starts 0, 0 and 3 and a duration of 4. An interval moves `lastAppend` too, so a
// Join after it starts where the gap starts.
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
    // kIncludeStart lets the first move fire callbacks placed exactly at 0, which `step.at > a`
    // alone would pass over.
    s.flags |= kStarted | kIncludeStart;
    s.position = 0;
    s.playhead = 0;
    s.cycle = 0;
}

// Mirrors the odd cycles of a yoyo: with a duration of 4 and a linear ease, position 1 in cycle 1
// gives 3.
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
                // A forward move covers (a, b], or [a, b] with kIncludeStart, so a callback at the
                // point where two moves meet fires once.
                if (forwardCycle && (step.at > a || (includeStart && step.at >= a))) Run(step.callback);
                continue;
            }
            if (step.done) continue;
            TweenRecord* c = FindTween(step.tween);
            if (!c) continue;
            if (DriveChild(*c, b - step.at, true) && !(s.flags & kDead)) {
                // Keeps the child from being driven or completed again until Rewind or a backward
                // move clears it.
                step.done = true;
                if (const uint32_t done = Cold(*c).onComplete; done != kNone) Run(done);
            }
        }
    } else {
        for (size_t i = n; i-- > 0 && !(s.flags & kDead);) {
            SequenceStep& step = s.steps[i];
            // The range going back is [b, a): a callback right at the turn of a yoyo fired on the
            // way there and is not repeated.
            if (step.at >= a) continue;  // not reached yet
            if (step.callback != kNone) {
                if (!forwardCycle && step.at >= b) Run(step.callback);
                continue;
            }
            if (step.at + step.span < b) continue;  // stays at its end
            TweenRecord* c = FindTween(step.tween);
            if (!c) continue;
            // A time before the step is clamped to 0 in DriveChild, which puts the child back at
            // its start. Once off its end it may complete again.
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

// Puts started children back at their start values without running step callbacks. Going from last
// to first matters when children share a target: the earliest one writes last, so its start value
// stays.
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

// Returns true once the last cycle has ended. Each cycle is moved to its end before the next
// begins: with a duration of 2, 3 loops and a first dt of 5, cycles 0 and 1 are played out and
// cycle 2 stands at 1.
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

// Plays the current cycle out from the playhead and skips the cycles between it and the last. An
// endless sequence ends with its current cycle.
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
        // An odd number of cycles ahead means the last one runs the other way. With 4 loops in
        // cycle 0, last is 3 and one more move to the opposite end is due; with 3 loops the
        // playhead already stands right.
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

}  // namespace engine
