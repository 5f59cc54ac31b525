// The manager's public operations and the builders.

#include <algorithm>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/tween/TweenStorage.h"

namespace engine {

using namespace tween_detail;

// ---- TweenManager

TweenManager::TweenManager() : storage_(std::make_unique<Storage>()) {}
// The world is kept for AfterRoutines, which reads its clock. The default constructor leaves it
// null, so a manager made that way is stepped through Update.
TweenManager::TweenManager(World& world) : world_(&world), storage_(std::make_unique<Storage>()) {}
// Defined here because unique_ptr needs the complete Storage type to delete it, and the header
// only declares that type.
TweenManager::~TweenManager() = default;

// Splits a new tween into the record, the cold part (getter and target) and the value ends, then
// lets the storage issue its id. The getter is stored but not called, because the start value is
// read only when the tween starts.
Tween TweenManager::Create(ValueKind kind, const ValueAccess& get, const ValueAccess& set, const float* end,
                           float duration, const void* target, Handle liveness, bool direct) {
    TweenRecord record;
    record.kind = kind;
    if (direct) record.flags |= kDirect;
    record.set = set;
    record.duration = NonNegative(duration);
    record.liveness = liveness;
    TweenCold extra;
    ValueEnds values;
    // A float keeps its end in the record itself; every other kind uses the separate ValueEnds.
    // That copy takes the whole array, so end must point at a full set of floats even for a Vec2,
    // as the templates' zero-filled values[4] does.
    if (kind == ValueKind::Float) {
        record.to = end[0];
    } else {
        std::memcpy(values.to, end, sizeof values.to);
    }
    extra.get = get;
    extra.target = target;
    return Tween(*this, storage_->Add(std::move(record), extra, values));
}

// Both ends are known up front, so there is no getter and from goes straight into the record.
// Virtual then attaches the value callback that receives each step.
Tween TweenManager::CreateVirtual(float from, float to, float duration) {
    TweenRecord record;
    record.from = from;
    record.to = to;
    record.duration = NonNegative(duration);
    // The setter is bound to the value callback once it is attached.
    record.set.invoke = [](void*, float*) {};
    return Tween(*this, storage_->Add(std::move(record), TweenCold{}));
}

// Returns an empty slot that the calling template fills with Assign. Tweens and sequences share
// one id space, so the id is tried as a tween first and then as a sequence; null means it is dead,
// or that a Value callback was asked of something other than a tween.
SmallCallback* TweenManager::AttachCallback(TweenId id, CallbackRole role) {
    Storage& s = *storage_;
    TweenRecord* t = s.FindTween(id);
    SequenceRecord* q = t ? nullptr : s.FindSequence(id);
    if (!t && !q) return nullptr;
    if (role == CallbackRole::Value && !t) return nullptr;
    // Taken only after the checks above, so a refused call leaves no slot allocated.
    const uint32_t index = s.AllocCallback();
    SmallCallback* callback = &s.callbacks[index];
    uint32_t* field = nullptr;
    switch (role) {
        case CallbackRole::Update:
            field = t ? &s.Cold(*t).onUpdate : &q->onUpdate;
            // Lets code that holds the record know there is an update callback without fetching
            // the cold part. A sequence has just its onUpdate index.
            if (t) t->flags |= kHasUpdate;
            break;
        case CallbackRole::Complete:
            field = t ? &s.Cold(*t).onComplete : &q->onComplete;
            break;
        case CallbackRole::Value:
            field = &s.Cold(*t).onValue;
            // The callback's address is stable, so the setter can hold it directly.
            std::memcpy(t->set.storage, &callback, sizeof callback);
            // Replaces the empty setter from CreateVirtual. The storage now holds a pointer to the
            // callback, and the tweened float in values[0] becomes its argument.
            t->set.invoke = [](void* storage, float* values) {
                SmallCallback* target;
                std::memcpy(&target, storage, sizeof target);
                (*target)(values[0]);
            };
            break;
    }
    // A second OnUpdate or OnComplete on the same id replaces the first: the previous slot is
    // given back before its index is overwritten.
    s.Release(*field);
    *field = index;
    return callback;
}

// The sign of time chooses the placement. AppendCallback passes -1 and gets AppendCall;
// InsertCallback raises negative times to 0 first, so asking for -2 inserts at the start instead
// of appending.
SmallCallback* TweenManager::AddCallbackStep(TweenId sequence, float time) {
    Storage& s = *storage_;
    SequenceRecord* q = s.FindSequence(sequence);
    if (!q) return nullptr;
    if (q->flags & kStepped) {
        Log::Warning("Tween: a callback cannot be added to a sequence that has begun; ignored");
        return nullptr;
    }
    SequenceStep step;
    step.place = time < 0.0f ? SequenceStep::Place::AppendCall : SequenceStep::Place::InsertCall;
    step.param = std::max(time, 0.0f);
    step.callback = s.AllocCallback();
    q->steps.push_back(step);
    // Points at the callback slot and not at the step just pushed, so it does not depend on where
    // the steps vector keeps its elements.
    return &s.callbacks[step.callback];
}

TweenSequence TweenManager::Sequence() {
    return TweenSequence(*this, storage_->Add(SequenceRecord{}));
}

void TweenManager::Update(float scaledDt, float realDt) {
    // Kill, KillTarget and KillAll raise busy as well, so an Update called from a completion
    // callback they run is refused too.
    if (storage_->busy > 0) {
        Log::Warning("Tween: Update called from inside a tween callback; ignored");
        return;
    }
    storage_->UpdateAll(FrameTime(scaledDt), FrameTime(realDt));
}

// Needs a world: world_ is used without a test, so this must not be called on a manager built by
// the default constructor.
void TweenManager::AfterRoutines() {
    const Clock& c = world_->GetClock();
    Update(c.deltaTime, c.unscaledDeltaTime);
}

// Looks only at whether the id still holds a slot, so paused tweens count as active.
bool TweenManager::IsActive(TweenId id) const {
    const Slot* slot = storage_->Lookup(id);
    return slot && slot->kind != SlotKind::Free;
}

bool TweenManager::IsPlaying(TweenId id) const {
    Storage& s = *storage_;
    if (const TweenRecord* t = s.FindTween(id)) {
        if (t->flags & kPaused) return false;
        if (t->flags & kInSequence) {
            // A tween in a sequence has no clock of its own, so the parent's pause state answers
            // for it.
            const SequenceRecord* q = s.FindSequence(s.Cold(*t).parent);
            return q && !(q->flags & kPaused);
        }
        return true;
    }
    const SequenceRecord* q = s.FindSequence(id);
    return q && !(q->flags & kPaused);
}

float TweenManager::Elapsed(TweenId id) const {
    Storage& s = *storage_;
    if (const TweenRecord* t = s.FindTween(id)) {
        if (!(t->flags & kStarted)) return 0.0f;
        // With cycle at 2, a duration of 0.5 and local at 0.2 this gives 2 * 0.5 + 0.2 = 1.2
        // seconds. The sum is formed in double and rounded to float once, which matters when the
        // cycle count grows large.
        return static_cast<float>(static_cast<double>(s.Cold(*t).cycle) * t->duration + t->local);
    }
    if (const SequenceRecord* q = s.FindSequence(id)) {
        if (!(q->flags & kStarted)) return 0.0f;
        // The same sum for a sequence, where duration is the span of one cycle and position the
        // playhead within it.
        return static_cast<float>(static_cast<double>(q->cycle) * q->duration + q->position);
    }
    return 0.0f;
}

// True means the id was found and is now paused, even if it was paused before. False means it is
// dead or is a tween driven by a sequence.
bool TweenManager::Pause(TweenId id) {
    Storage& s = *storage_;
    if (TweenRecord* t = s.FindTween(id)) {
        if (t->flags & kInSequence) return false;  // its sequence decides
        t->flags |= kPaused;
        return true;
    }
    if (SequenceRecord* q = s.FindSequence(id)) {
        q->flags |= kPaused;
        return true;
    }
    return false;
}

bool TweenManager::Play(TweenId id) {
    Storage& s = *storage_;
    if (TweenRecord* t = s.FindTween(id)) {
        // Refused for the same reason as in Pause: play the sequence instead.
        if (t->flags & kInSequence) return false;
        t->flags &= ~kPaused;
        return true;
    }
    if (SequenceRecord* q = s.FindSequence(id)) {
        q->flags &= ~kPaused;
        return true;
    }
    return false;
}

bool TweenManager::Kill(TweenId id, bool complete) {
    Storage& s = *storage_;
    bool ended = false;
    // Held for the whole call because completing can run user callbacks, and Update must be
    // refused until they return. Each increment needs its EndBusy, so do not add an early return
    // between the two.
    ++s.busy;
    if (TweenRecord* t = s.FindTween(id)) {
        // Set because the id was found, whatever completion then does: a tween whose owner is gone
        // does not complete, yet the call still returns true.
        ended = true;
        complete ? s.CompleteTween(*t) : s.KillTween(*t);
    } else if (SequenceRecord* q = s.FindSequence(id)) {
        ended = true;
        complete ? s.CompleteSequence(*q) : s.KillSequence(*q);
    }
    s.EndBusy();
    return ended;
}

// Visits current and pending tweens, then current and pending sequences. A matching tween inside a
// sequence ends that whole sequence, so with complete set the sequence's other tweens are
// completed as well, whatever their keys.
int TweenManager::KillTarget(const void* target, bool complete) {
    if (!target) return 0;  // a null key would match every tween without one
    Storage& s = *storage_;
    int count = 0;
    ++s.busy;
    auto endSequence = [&](SequenceRecord& q) {
        // Keeps a sequence from being ended or counted twice. One that holds three tweens with
        // this key adds 1 to the count, not 3.
        if (q.flags & (kDead | kCompleteRequested)) return;
        ++count;
        complete ? s.CompleteSequence(q) : s.KillSequence(q);
    };
    auto visit = [&](TweenRecord& t) {
        if ((t.flags & kDead) || s.Cold(t).target != target) return;
        if (t.flags & kInSequence) {
            // If the parent can no longer be found, control falls through and the tween is ended
            // by itself.
            if (SequenceRecord* q = s.FindSequence(s.Cold(t).parent)) return endSequence(*q);
        }
        ++count;
        complete ? s.CompleteTween(t) : s.KillTween(t);
    };
    // Sizes are read once: tweens that completion callbacks create are not this call's business.
    for (size_t i = 0, n = s.tweens.size(); i < n; ++i)
        visit(s.tweens[i]);
    for (size_t i = 0, n = s.pendingTweens.size(); i < n; ++i)
        visit(s.pendingTweens[i]);
    // Catches sequences keyed by the target through SetTarget even when none of their tweens carry
    // that key. Those already ended by the passes above are skipped in endSequence.
    for (size_t i = 0, n = s.sequences.size(); i < n; ++i)
        if (s.sequences[i].target == target) endSequence(s.sequences[i]);
    for (size_t i = 0, n = s.pendingSequences.size(); i < n; ++i)
        if (s.pendingSequences[i].target == target) endSequence(s.pendingSequences[i]);
    s.EndBusy();
    return count;
}

// Counts top-level items only: a sequence of three tweens and one lone tween give 2. As in
// KillTarget, list sizes are read before each loop, so tweens that a completion callback adds to a
// list being walked are not visited.
int TweenManager::KillAll(bool complete) {
    Storage& s = *storage_;
    int count = 0;
    ++s.busy;
    auto visit = [&](TweenRecord& t) {
        if (t.flags & (kDead | kInSequence)) return;  // children end with their sequence
        ++count;
        complete ? s.CompleteTween(t) : s.KillTween(t);
    };
    auto endSequence = [&](SequenceRecord& q) {
        if (q.flags & (kDead | kCompleteRequested)) return;
        ++count;
        complete ? s.CompleteSequence(q) : s.KillSequence(q);
    };
    for (size_t i = 0, n = s.tweens.size(); i < n; ++i)
        visit(s.tweens[i]);
    for (size_t i = 0, n = s.pendingTweens.size(); i < n; ++i)
        visit(s.pendingTweens[i]);
    for (size_t i = 0, n = s.sequences.size(); i < n; ++i)
        endSequence(s.sequences[i]);
    for (size_t i = 0, n = s.pendingSequences.size(); i < n; ++i)
        endSequence(s.pendingSequences[i]);
    s.EndBusy();
    return count;
}

int TweenManager::ActiveCount() const {
    // A running count kept by the storage, so no list is walked.
    return storage_->live;
}

// ---- Tween

Tween& Tween::SetEase(Ease ease) {
    // Accepted at any time, unlike SetDelay. The setters below also leave an empty view and a dead
    // id to TweenOf, whose null result makes the call do nothing.
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) t->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        // Once stepped, part of the delay may already be used up, and resetting delayLeft would
        // begin the wait again.
        if (t->flags & kStepped) {
            Log::Warning("Tween: SetDelay on a tween that has begun; ignored");
        } else {
            TweenCold& c = manager_->storage_->Cold(*t);
            c.delay = c.delayLeft = NonNegative(seconds);
        }
    }
    return *this;
}

Tween& Tween::SetLoops(int cycles, LoopType type) {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        TweenCold& c = manager_->storage_->Cold(*t);
        c.loops = NormalizeLoops(cycles);
        c.loopType = type;
        // The loop type is held twice, as loopType in the cold part and as bits in the record.
        // Both bits are cleared first, so going from Yoyo to Incremental leaves one set; Restart
        // is the absence of both.
        t->flags &= ~(kYoyo | kIncremental);
        if (type == LoopType::Yoyo) t->flags |= kYoyo;
        if (type == LoopType::Incremental) t->flags |= kIncremental;
    }
    return *this;
}

Tween& Tween::SetUpdate(bool realTime) {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        if (realTime) {
            t->flags |= kRealTime;
        } else {
            t->flags &= ~kRealTime;
        }
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        // Tests kStarted where SetDelay tests kStepped. The start value is not read until the
        // delay is over, so this may still change while the tween is waiting.
        if (t->flags & kStarted) {
            Log::Warning("Tween: SetRelative on a tween that has started; ignored");
        } else if (relative) {
            t->flags |= kRelative;
        } else {
            t->flags &= ~kRelative;
        }
    }
    return *this;
}

Tween& Tween::From() {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        if (t->kind == ValueKind::EulerLocalAdd) {
            Log::Warning("Tween: From has no meaning for a local-axis rotation; ignored");
        } else if (t->flags & kStarted) {
            Log::Warning("Tween: From on a tween that has started; ignored");
        } else {
            // Only marks the tween; the target is neither read nor written here. Calling it twice
            // is the same as calling it once.
            t->flags |= kFrom;
        }
    }
    return *this;
}

// Replaces the liveness handle along with the key. Called with a target alone, it resets the
// handle to the default, so the tween no longer ends with the object it was created for; pass the
// handle again to keep that.
Tween& Tween::SetTarget(const void* target, Handle liveness) {
    if (TweenRecord* t = TweenManager::Storage::TweenOf(manager_, id_)) {
        manager_->storage_->Cold(*t).target = target;
        t->liveness = liveness;
    }
    return *this;
}

// ---- TweenSequence

void TweenManager::Storage::AddTweenStep(TweenId sequence, SequenceStep::Place place, float time,
                                         TweenId tween) {
    // All refusals come before the first write to the tween, so a rejected one keeps its state and
    // goes on as a top-level tween.
    SequenceRecord* q = FindSequence(sequence);
    if (!q) return;
    if (q->flags & kStepped) {
        Log::Warning("Tween: a step cannot be added to a sequence that has begun; ignored");
        return;
    }
    if (FindSequence(tween)) {
        Log::Warning("Tween: sequences cannot be placed inside sequences; ignored");
        return;
    }
    TweenRecord* c = FindTween(tween);
    if (!c) {
        Log::Warning("Tween: a tween that has ended cannot join a sequence; ignored");
        return;
    }
    // A tween records a single parent, so it can belong to one sequence and appear there once.
    if (c->flags & kInSequence) {
        Log::Warning("Tween: a tween is already in a sequence; ignored");
        return;
    }
    if (c->flags & kStepped) {
        Log::Warning("Tween: a tween that has begun cannot join a sequence; ignored");
        return;
    }
    // Only a warning: the tween still joins, and its stored loop count is not changed here.
    if (Cold(*c).loops < 0) Log::Warning("Tween: endless loops inside a sequence play once");
    // From here on Pause and Play refuse this tween, and KillTarget follows parent to end the
    // sequence instead.
    c->flags |= kInSequence;
    Cold(*c).parent = sequence;
    SequenceStep step;
    step.place = place;
    // Negative times are raised to zero, so Insert(-0.5f, t) places the tween at the start.
    step.param = std::max(time, 0.0f);
    step.tween = tween;
    q->steps.push_back(step);
}

TweenSequence& TweenSequence::Append(TweenId tween) {
    if (manager_) manager_->storage_->AddTweenStep(id_, SequenceStep::Place::Append, 0.0f, tween);
    return *this;
}

TweenSequence& TweenSequence::Join(TweenId tween) {
    // The 0 is a filler: Join and Append are told apart by their place, and no start time is
    // computed at this point.
    if (manager_) manager_->storage_->AddTweenStep(id_, SequenceStep::Place::Join, 0.0f, tween);
    return *this;
}

TweenSequence& TweenSequence::Insert(float time, TweenId tween) {
    if (manager_) manager_->storage_->AddTweenStep(id_, SequenceStep::Place::Insert, time, tween);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) {
        if (q->flags & kStepped) {
            Log::Warning("Tween: an interval cannot be added to a sequence that has begun; ignored");
        } else {
            // An interval is a step with a length in param and neither a tween nor a callback.
            SequenceStep step;
            step.place = SequenceStep::Place::Interval;
            step.param = NonNegative(seconds);
            q->steps.push_back(step);
        }
    }
    return *this;
}

TweenSequence& TweenSequence::SetEase(Ease ease) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) q->ease = ease;
    return *this;
}

TweenSequence& TweenSequence::SetDelay(float seconds) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) {
        if (q->flags & kStepped) {
            Log::Warning("Tween: SetDelay on a sequence that has begun; ignored");
        } else {
            q->delay = q->delayLeft = NonNegative(seconds);
        }
    }
    return *this;
}

TweenSequence& TweenSequence::SetLoops(int cycles, LoopType type) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) {
        // The type is rewritten before it is stored, while the cycle count is kept: SetLoops(3,
        // LoopType::Incremental) plays three times from the start.
        if (type == LoopType::Incremental) {
            Log::Warning("Tween: a sequence cannot loop incrementally; it restarts instead");
            type = LoopType::Restart;
        }
        q->loops = NormalizeLoops(cycles);
        q->loopType = type;
    }
    return *this;
}

TweenSequence& TweenSequence::SetUpdate(bool realTime) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) {
        if (realTime) {
            q->flags |= kRealTime;
        } else {
            q->flags &= ~kRealTime;
        }
    }
    return *this;
}

// Keys the sequence itself; its tweens keep their own keys, and KillTarget finds the sequence
// through either. As with Tween::SetTarget, leaving out the handle clears the earlier one.
TweenSequence& TweenSequence::SetTarget(const void* target, Handle liveness) {
    if (SequenceRecord* q = TweenManager::Storage::SequenceOf(manager_, id_)) {
        q->target = target;
        q->liveness = liveness;
    }
    return *this;
}

}  // namespace engine
