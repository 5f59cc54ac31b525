/*
 * Runs coroutines and delayed named calls against the clock. StartRoutine runs a routine up to its
 * first wait, ArmWait notes when that wait is over, and ResumeRoutines asks WaitElapsed in each
 * pass and resumes what is due; named calls go from ScheduleInvoke to RunInvokes in a similar way.
 * User code can add or stop entries while either list is being walked, so stopping only empties or
 * flags an entry, and erasing waits for the end of a pass.
 */
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/core/WorldInternal.h"

namespace engine {

using world_detail::Tolerance;

// ---- routines ----

RoutineId World::StartRoutine(Behaviour& owner, Routine routine) {
    Routine::HandleType h = routine.Release();
    if (!h) return {};
    if (!owner.object_ || !owner.object_->ActiveInHierarchy() || owner.destroyed_) {
        // Inactive objects cannot run routines.
        Log::Warning("routine not started: " + owner.MessagePrefix() + "the object is inactive");
        h.destroy();
        return {};
    }
    RoutineId id{nextRoutineId_++};
    routines_.push_back({id, owner.GetHandle(), h, 0, 0});
    const size_t index = routines_.size() - 1;
    runningDepth_++;
    routines_[index].running = true;
    h.resume();
    runningDepth_--;
    // The vector may have grown during resume.
    RunningRoutine& r = *std::find_if(routines_.begin(), routines_.end(),
                                      [&](const RunningRoutine& x) { return x.id == id; });
    r.running = false;
    if (h.done() || r.stopRequested) {
        h.destroy();
        r.handle = {};
    } else {
        ArmWait(r);
    }
    // A routine that finished in its first stretch still gets an id; its handle is empty, so
    // IsRoutineRunning answers false and a later pass drops the entry.
    return id;
}

void World::ArmWait(RunningRoutine& r) {
    const WaitRequest& w = r.handle.promise().request;
    r.frame = clock_.frameCount;
    switch (w.kind) {
        case WaitKind::GameSeconds:
            r.deadline = clock_.time + w.amount;
            break;
        case WaitKind::RealSeconds:
            r.deadline = clock_.realTime + w.amount;
            break;
        default:
            r.deadline = 0;
    }
}

bool World::WaitElapsed(RunningRoutine& r) const {
    if (clock_.frameCount <= r.frame) return false;  // never resumed in the frame it waited
    const WaitRequest& w = r.handle.promise().request;
    switch (w.kind) {
        case WaitKind::GameSeconds:
            // For a deadline of 1000 the tolerance is 1e-4, so a clock at 999.99995 is enough; up
            // to a deadline of 10 it is the fixed 1e-6.
            return clock_.time + Tolerance(r.deadline) >= r.deadline;
        case WaitKind::RealSeconds:
            return clock_.realTime + Tolerance(r.deadline) >= r.deadline;
        case WaitKind::Frames:
            // Armed in frame 10 with an amount of 3, this holds from frame 13; amounts of 0 and 1
            // both mean frame 11 because of the check at the top.
            return clock_.frameCount >= r.frame + static_cast<int64_t>(w.amount);
        case WaitKind::Until:
            // The condition may start a routine and so move the vector r lives in; r is not
            // touched after the call. An empty condition counts as met.
            return !w.condition || w.condition();
        case WaitKind::None:
            return true;
    }
    return true;
}

void World::ResumeRoutines() {
    // Routines started during the pass have already run their first stretch, so the count is fixed
    // up front and they wait for the next pass.
    const size_t count = routines_.size();
    for (size_t i = 0; i < count && i < routines_.size(); ++i) {
        if (!routines_[i].handle) continue;
        auto* owner = static_cast<Component*>(HandleRegistry::Resolve(routines_[i].owner));
        // Deactivating the object ends the routine for good rather than pausing it; whether the
        // behaviour itself is enabled is not looked at here.
        if (!owner || owner->destroyed_ || !owner->object_->liveActive_) {
            routines_[i].handle.destroy();
            routines_[i].handle = {};
            continue;
        }
        // Marked running before the check: a wait condition may stop this very routine (or
        // deactivate its object), which must not destroy the frame the condition lives in.
        Routine::HandleType h = routines_[i].handle;
        routines_[i].running = true;
        runningDepth_++;
        const bool elapsed = WaitElapsed(routines_[i]);
        if (elapsed && !routines_[i].stopRequested) h.resume();
        runningDepth_--;
        RunningRoutine& r = routines_[i];  // re-read: the check or the resume may grow the vector
        r.running = false;
        if (!elapsed && !r.stopRequested) continue;
        if (h.done() || r.stopRequested) {
            h.destroy();
            r.handle = {};
        } else {
            ArmWait(r);
        }
    }
    // Erasing would shift the indices that a pass further up the stack still uses, so the list is
    // compacted only when no routine is running.
    if (runningDepth_ == 0)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                       [](const RunningRoutine& r) { return !r.handle; }),
                        routines_.end());
}

void World::StopRoutine(RoutineId id) {
    for (auto& r : routines_) {
        if (r.id != id || !r.handle) continue;
        if (r.running) {
            // A coroutine cannot be destroyed while it executes; whoever resumed it sees the flag
            // and destroys it once control comes back.
            r.stopRequested = true;
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

void World::StopRoutines(const Behaviour& owner) {
    for (auto& r : routines_) {
        if (r.owner != owner.GetHandle() || !r.handle) continue;
        if (r.running) {
            r.stopRequested = true;
        } else {
            r.handle.destroy();
            r.handle = {};
        }
    }
}

bool World::IsRoutineRunning(RoutineId id) const {
    for (const auto& r : routines_)
        if (r.id == id) return r.handle && !r.stopRequested;
    return false;
}

// ---- named calls ----

void World::ScheduleInvoke(Behaviour& owner, std::string_view name, double delay, double rate) {
    invokes_.push_back(
        {owner.GetHandle(), std::string(name), clock_.time + std::max(0.0, delay), rate, false});
}

void World::CancelInvoke(const Behaviour& owner, std::string_view name) {
    for (auto& inv : invokes_)
        if (inv.owner == owner.GetHandle() && (name.empty() || inv.name == name)) inv.cancelled = true;
}

bool World::IsInvoking(const Behaviour& owner, std::string_view name) const {
    for (const auto& inv : invokes_)
        if (!inv.cancelled && inv.owner == owner.GetHandle() && (name.empty() || inv.name == name))
            return true;
    return false;
}

void World::RunInvokes() {
    // Calls scheduled from inside a call wait for the next pass. Entries are read by index because
    // such an addition may move the vector.
    const size_t count = invokes_.size();
    for (size_t i = 0; i < count; ++i) {
        if (invokes_[i].cancelled || clock_.time + Tolerance(invokes_[i].at) < invokes_[i].at) continue;
        auto* owner = static_cast<Component*>(HandleRegistry::Resolve(invokes_[i].owner));
        if (!owner || owner->destroyed_) {
            invokes_[i].cancelled = true;
            continue;
        }
        // Repeats are rescheduled before the call so the call may cancel them.
        std::string name = invokes_[i].name;
        // Counted from the due time, not from now, so repeats do not drift. One call is made per
        // pass: due at 2.0 with rate 0.5 and the clock at 3.2, this pass leaves 2.5, the next 3.0,
        // the next 3.5.
        if (invokes_[i].rate > 0)
            invokes_[i].at += invokes_[i].rate;
        else
            invokes_[i].cancelled = true;
        auto* b = static_cast<Behaviour*>(owner);
        if (!b->CallByName(name)) {
            Log::Warning(std::string(b->TypeName()) + " has no named call \"" + name + "\"");
            for (auto& inv : invokes_)
                if (inv.owner == b->GetHandle() && inv.name == name) inv.cancelled = true;
        }
    }
    invokes_.erase(
        std::remove_if(invokes_.begin(), invokes_.end(), [](const PendingInvoke& p) { return p.cancelled; }),
        invokes_.end());
}

size_t World::RoutineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(), [](const RunningRoutine& r) {
        return r.handle && !r.stopRequested;
    }));
}

}  // namespace engine
