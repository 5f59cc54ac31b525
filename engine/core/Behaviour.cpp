#include "engine/core/Behaviour.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("routine ended by an unknown exception");
    }
}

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
    for (auto& [n, c] : table)
        if (n == name) {
            c = std::move(call);
            return;
        }
    table.emplace_back(std::move(name), std::move(call));
}
}  // namespace

void Behaviour::RegisterInvokable(std::string name, std::function<void()> call) {
    Put(invokables_, std::move(name), std::move(call));
}

void Behaviour::RegisterInvokable(std::string name, std::function<void(int)> call) {
    Put(intInvokables_, std::move(name), std::move(call));
}

bool Behaviour::HasNamedCall(std::string_view name) const {
    for (const auto& [n, c] : intInvokables_)
        if (n == name) return true;
    for (const auto& [n, c] : invokables_)
        if (n == name) return true;
    return false;
}

std::vector<std::string> Behaviour::NamedCalls() const {
    std::vector<std::string> names;
    for (const auto& [n, c] : invokables_)
        names.push_back(n);
    for (const auto& [n, c] : intInvokables_)
        names.push_back(n);
    return names;
}

bool Behaviour::CallByName(std::string_view name) {
    return CallByName(name, 0);
}

bool Behaviour::CallByName(std::string_view name, int argument) {
    for (auto& [n, c] : intInvokables_)
        if (n == name) {
            c(argument);
            return true;
        }
    for (auto& [n, c] : invokables_)
        if (n == name) {
            c();
            return true;
        }
    return false;
}

}  // namespace engine
