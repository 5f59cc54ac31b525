#pragma once
// A component with per-frame callbacks, routines and named delayed calls.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace engine {

class Collider;
struct Collision;

class Behaviour : public Component {
  public:
    // Start runs once before the first Update, in the frame's start pass.
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}

    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}

    // Runs the routine up to its first wait at once, then in the frame's routine pass.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    bool IsRoutineRunning(RoutineId id) const;

    // Named delayed calls, on the game-time clock. Names come from RegisterInvokable.
    void Invoke(std::string_view name, double delay);
    void InvokeRepeating(std::string_view name, double delay, double rate);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;

    // Runs a registered call; false when the name is not registered. A call that takes an
    // integer gets `argument` (0 when none is given); one that takes none ignores it.
    bool CallByName(std::string_view name);
    bool CallByName(std::string_view name, int argument);
    bool HasNamedCall(std::string_view name) const;
    std::vector<std::string> NamedCalls() const;  // in registration order, plain calls first

  protected:
    void RegisterInvokable(std::string name, std::function<void()> call);
    void RegisterInvokable(std::string name, std::function<void(int)> call);

  private:
    // Made by the first registration: most behaviours register none, and the frame walks
    // behaviours that are the smaller for it.
    struct NamedCallTable {
        std::vector<std::pair<std::string, std::function<void()>>> plain;
        std::vector<std::pair<std::string, std::function<void(int)>>> withInt;
    };
    std::unique_ptr<NamedCallTable> namedCalls_;
};

}  // namespace engine
