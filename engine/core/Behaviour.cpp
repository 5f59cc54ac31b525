/*
 * Forwards routines and delayed calls to the World, passing the behaviour along where the call
 * needs an owner, and keeps the table of named calls itself. RegisterInvokable fills that table,
 * in two lists split by whether the call takes an integer, and CallByName looks names up in it.
 * Until the first registration the table is null, so lookups answer false or an empty list. The
 * fallback frame table and the logging of routine exceptions are here too.
 */
#include "engine/core/Behaviour.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

// Runs while the exception is being handled, so the bare throw rethrows it to recover its type.
// Both handlers swallow it, and the routine then goes to its final suspend point.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("routine ended by an unknown exception");
    }
}

namespace component_detail {
const FrameCalls& VirtualFrameCalls() {
    static constexpr FrameCalls calls{
        kAllFrameCallbacks,
        [](Behaviour& b) { b.FixedUpdate(); },
        [](Behaviour& b) { b.Update(); },
        [](Behaviour& b) { b.LateUpdate(); },
    };
    return calls;
}
}  // namespace component_detail

const FrameCalls& Component::FrameCallTable() const {
    return component_detail::VirtualFrameCalls();
}

// GetWorld dereferences world_, which starts null, so these forwards cannot be used in a
// constructor; RegisterInvokable can, as it touches only this object.
RoutineId Behaviour::StartRoutine(Routine routine) {
    return GetWorld().StartRoutine(*this, std::move(routine));
}
void Behaviour::StopRoutine(RoutineId id) {
    GetWorld().StopRoutine(id);
}
void Behaviour::StopAllRoutines() {
    GetWorld().StopRoutines(*this);
}
bool Behaviour::IsRoutineRunning(RoutineId id) const {
    return GetWorld().IsRoutineRunning(id);
}

void Behaviour::Invoke(std::string_view name, double delay) {
    GetWorld().ScheduleInvoke(*this, name, delay, -1);
}
void Behaviour::InvokeRepeating(std::string_view name, double delay, double rate) {
    GetWorld().ScheduleInvoke(*this, name, delay, rate);
}
void Behaviour::CancelInvoke(std::string_view name) {
    GetWorld().CancelInvoke(*this, name);
}
void Behaviour::CancelInvoke() {
    GetWorld().CancelInvoke(*this, {});
}
bool Behaviour::IsInvoking(std::string_view name) const {
    return GetWorld().IsInvoking(*this, name);
}

namespace {
template <class F>
void Put(std::vector<std::pair<std::string, F>>& table, std::string name, F call) {
    // A repeated name replaces the callable where it stands, so names stay unique within one list
    // and keep their first position.
    for (auto& [n, c] : table)
        if (n == name) {
            c = std::move(call);
            return;
        }
    table.emplace_back(std::move(name), std::move(call));
}
}  // namespace

void Behaviour::RegisterInvokable(std::string name, std::function<void()> call) {
    if (!namedCalls_) namedCalls_ = std::make_unique<NamedCallTable>();
    Put(namedCalls_->plain, std::move(name), std::move(call));
}

void Behaviour::RegisterInvokable(std::string name, std::function<void(int)> call) {
    if (!namedCalls_) namedCalls_ = std::make_unique<NamedCallTable>();
    Put(namedCalls_->withInt, std::move(name), std::move(call));
}

bool Behaviour::HasNamedCall(std::string_view name) const {
    if (!namedCalls_) return false;
    for (const auto& [n, c] : namedCalls_->withInt)
        if (n == name) return true;
    for (const auto& [n, c] : namedCalls_->plain)
        if (n == name) return true;
    return false;
}

std::vector<std::string> Behaviour::NamedCalls() const {
    std::vector<std::string> names;
    if (!namedCalls_) return names;
    for (const auto& [n, c] : namedCalls_->plain)
        names.push_back(n);
    for (const auto& [n, c] : namedCalls_->withInt)
        names.push_back(n);
    return names;
}

bool Behaviour::CallByName(std::string_view name) {
    return CallByName(name, 0);
}

bool Behaviour::CallByName(std::string_view name, int argument) {
    if (!namedCalls_) return false;
    // The integer list is searched first: a name registered in both lists runs only its integer
    // version, with 0 when called through the one-argument overload.
    for (auto& [n, c] : namedCalls_->withInt)
        if (n == name) {
            c(argument);
            return true;
        }
    for (auto& [n, c] : namedCalls_->plain)
        if (n == name) {
            c();
            return true;
        }
    return false;
}

}  // namespace engine
