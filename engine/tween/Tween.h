#pragma once
// Tweens animate one value of one target over time: float, Vec2, Vec3, Vec4, Color, Quat
// (slerp) or an Euler rotation. They run alone or in sequences; one TweenManager per world.
//
//   TweenId id = tweens.To(node, node->GetHandle(),
//                          [node] { return node->LocalPosition(); },
//                          [node](const Vec3& p) { node->SetLocalPosition(p); }, end, 0.5f)
//                    .SetEase(Ease::OutBack)
//                    .SetDelay(0.2f);
//
// * The start value is read when the tween starts (after its delay, or when its sequence
//   reaches it), not when it is built.
// * Getters and setters are stored in place: trivially copyable callables of at most 24 bytes
//   (three pointers, or a pointer and a string_view). Callbacks take no arguments and may
//   capture up to 48 bytes of anything.
// * The target key groups tweens for KillTarget (pass the object or component pointer). If a
//   liveness handle is given and resolves to nothing, the tween dies silently without touching
//   its value.
// * Callbacks may create, kill or complete tweens at any time. Tweens created during Update
//   begin on the next Update; Update itself is ignored (and logged) when called from a callback.
// * A tween is configured right after creation, before the Update that first steps it.
// * Tweens and sequences share one id space: every query and kill takes either.

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenDetail.h"

namespace engine {

// Names a tween or a sequence. Reads as dead once it has ended or been killed.
struct TweenId {
    uint32_t index = 0;  // 0 is never issued
    uint32_t generation = 0;
    bool operator==(const TweenId&) const = default;
    explicit operator bool() const { return index != 0; }
};

enum class LoopType : uint8_t {
    Restart,      // each cycle plays from the start value again
    Yoyo,         // odd cycles play backwards (time reversed, so the ease mirrors too)
    Incremental,  // each cycle continues from where the previous one ended
};

inline EnumNameList EnumNames(LoopType) {
    static constexpr EnumName names[] = {
        {"Restart", LoopType::Restart},
        {"Yoyo", LoopType::Yoyo},
        {"Incremental", LoopType::Incremental},
    };
    return names;
}

enum class RotateMode : uint8_t {
    Fast,           // shortest way: each Euler axis moves by its difference wrapped to [-180, 180]
    FastBeyond360,  // Euler degrees interpolated literally: 0 -> 720 turns twice
    LocalAxisAdd,   // the Euler value is an offset added progressively as a local rotation
};

// Value type a getter yields: float, Vec2, Vec3, Vec4, Color or Quat.
template <class Get>
using TweenValueOf = std::decay_t<std::invoke_result_t<Get&>>;

class TweenManager;

// Fluent configuration of one tween; a light view (manager + id), safe to copy and to keep.
// Calls on a dead tween do nothing.
class Tween {
  public:
    Tween() = default;
    Tween(TweenManager& manager, TweenId id) : manager_(&manager), id_(id) {}

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // cycles: total number of plays; -1 loops for ever. Inside a sequence, for ever counts as one.
    Tween& SetLoops(int cycles, LoopType type = LoopType::Restart);
    // true: runs on the real (unscaled) clock. Ignored inside a sequence.
    Tween& SetUpdate(bool realTime);
    // The end value is an offset from the start value (for Quat: start * end, in local axes).
    Tween& SetRelative(bool relative = true);
    // Plays from the given value (an offset, if relative) to the value the target has when the
    // tween starts. Not for RotateMode::LocalAxisAdd.
    Tween& From();
    Tween& SetTarget(const void* target, Handle liveness = {});
    template <class F>
    Tween& OnUpdate(F&& callback);  // after each step has set the value
    // When the last cycle ends, or on Kill(id, true); inside a sequence, each time the sequence
    // plays it to its end.
    template <class F>
    Tween& OnComplete(F&& callback);

    TweenId Id() const { return id_; }
    operator TweenId() const { return id_; }

  private:
    TweenManager* manager_ = nullptr;
    TweenId id_{};
};

// Steps on one timeline. Tweens placed in a sequence are driven by it only (their own clock and
// real-time flag are ignored; their delay and loops count within their step), and each reads
// its start value when the playhead first reaches it. Steps are placed until the sequence's
// first Update; sequences do not nest. The sequence's own ease maps its whole span and defaults
// to Linear. A long frame ends several steps in order, so a step starting where another ends
// reads that one's end value. Callbacks run when the playhead passes them in the direction the
// current cycle plays (a yoyo's way back runs them again, backwards).
class TweenSequence {
  public:
    TweenSequence() = default;
    TweenSequence(TweenManager& manager, TweenId id) : manager_(&manager), id_(id) {}

    TweenSequence& Append(TweenId tween);              // after everything placed so far
    TweenSequence& Join(TweenId tween);                // alongside the step appended last
    TweenSequence& Insert(float time, TweenId tween);  // at a time from the sequence's start
    TweenSequence& AppendInterval(float seconds);
    template <class F>
    TweenSequence& AppendCallback(F&& callback);
    template <class F>
    TweenSequence& InsertCallback(float time, F&& callback);

    TweenSequence& SetEase(Ease ease);
    TweenSequence& SetDelay(float seconds);
    // Restart or Yoyo; Incremental plays as Restart.
    TweenSequence& SetLoops(int cycles, LoopType type = LoopType::Restart);
    TweenSequence& SetUpdate(bool realTime);
    TweenSequence& SetTarget(const void* target, Handle liveness = {});
    template <class F>
    TweenSequence& OnUpdate(F&& callback);
    template <class F>
    TweenSequence& OnComplete(F&& callback);

    TweenId Id() const { return id_; }
    operator TweenId() const { return id_; }

  private:
    TweenManager* manager_ = nullptr;
    TweenId id_{};
};

// A world's manager is one of its systems and steps after routines, before LateUpdate; one made
// on its own is stepped by calling Update.
class TweenManager : public WorldSystem {
  public:
    TweenManager();
    explicit TweenManager(World& world);
    ~TweenManager() override;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    static TweenManager& Of(World& world) { return world.System<TweenManager>(); }

    // A tween of the value behind get/set to `end` over `duration` seconds.
    template <class Get, class Set>
    Tween To(Get&& get, Set&& set, const TweenValueOf<Get>& end, float duration);
    template <class Get, class Set>
    Tween To(const void* target, Handle liveness, Get&& get, Set&& set, const TweenValueOf<Get>& end,
             float duration);

    // A tween of a plain float, Vec2, Vec3, Vec4 or Color written in place: no getter or setter
    // runs. Keyed by the value's address unless a target is given; the liveness handle is that
    // of whatever owns the value, when it may be destroyed while the tween runs.
    template <class T>
    Tween To(T* value, const T& end, float duration) {
        return To(value, Handle{}, value, end, duration);
    }
    template <class T>
    Tween To(const void* target, Handle liveness, T* value, const T& end, float duration);

    // Rotation towards Euler degrees (z, then x, then y); get/set work on a Quat.
    template <class Get, class Set>
    Tween Rotate(Get&& get, Set&& set, const Vec3& endEuler, float duration,
                 RotateMode mode = RotateMode::Fast);
    template <class Get, class Set>
    Tween Rotate(const void* target, Handle liveness, Get&& get, Set&& set, const Vec3& endEuler,
                 float duration, RotateMode mode = RotateMode::Fast);

    // A float from `from` to `to` handed to onValue(float) each step; no target.
    template <class F>
    Tween Virtual(float from, float to, float duration, F&& onValue);

    TweenSequence Sequence();

    // Game-time tweens advance by scaledDt, real-time ones by realDt.
    void Update(float scaledDt, float realDt);
    void AfterRoutines() override;

    bool IsActive(TweenId id) const;
    bool IsPlaying(TweenId id) const;  // active and not paused (a delay counts as playing)
    // Seconds played past the delay, over all cycles.
    float Elapsed(TweenId id) const;
    // Top-level tweens and sequences; a tween inside a sequence follows it (returns false).
    bool Pause(TweenId id);
    bool Play(TweenId id);

    // complete: the value jumps to its end (a sequence runs its remaining steps and callbacks)
    // and OnComplete runs. A tween whose liveness handle is dead never completes. Killing a
    // tween inside a sequence takes it out of that sequence; killing a sequence kills its tweens.
    // Each returns whether (or how many) tweens or sequences were ended.
    bool Kill(TweenId id, bool complete = false);
    bool Complete(TweenId id) { return Kill(id, true); }
    // Every tween with that target key and every sequence holding one, or keyed by it.
    int KillTarget(const void* target, bool complete = false);
    int KillAll(bool complete = false);

    // Live tweens (inside sequences too) and sequences.
    int ActiveCount() const;

  private:
    friend class Tween;
    friend class TweenSequence;
    struct Storage;
    enum class CallbackRole : uint8_t { Update, Complete, Value };

    // direct: set.storage holds the float* the value is written to, and set is never called.
    Tween Create(tween_detail::ValueKind kind, const tween_detail::ValueAccess& get,
                 const tween_detail::ValueAccess& set, const float* end, float duration, const void* target,
                 Handle liveness, bool direct = false);
    Tween CreateVirtual(float from, float to, float duration);
    // A fresh callback slot bound to a tween or sequence, or nullptr if it is dead.
    tween_detail::SmallCallback* AttachCallback(TweenId id, CallbackRole role);
    // A fresh callback slot for a sequence step; time < 0 appends.
    tween_detail::SmallCallback* AddCallbackStep(TweenId sequence, float time);

    World* world_ = nullptr;  // null when stepped by hand
    std::unique_ptr<Storage> storage_;
};

// ---- templates

template <class F>
Tween& Tween::OnUpdate(F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AttachCallback(id_, TweenManager::CallbackRole::Update))
            slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class F>
Tween& Tween::OnComplete(F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AttachCallback(id_, TweenManager::CallbackRole::Complete))
            slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class F>
TweenSequence& TweenSequence::AppendCallback(F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AddCallbackStep(id_, -1.0f)) slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class F>
TweenSequence& TweenSequence::InsertCallback(float time, F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AddCallbackStep(id_, time < 0.0f ? 0.0f : time))
            slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class F>
TweenSequence& TweenSequence::OnUpdate(F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AttachCallback(id_, TweenManager::CallbackRole::Update))
            slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class F>
TweenSequence& TweenSequence::OnComplete(F&& callback) {
    static_assert(std::is_invocable_v<std::decay_t<F>&>, "tween callbacks take no arguments");
    if (manager_)
        if (auto* slot = manager_->AttachCallback(id_, TweenManager::CallbackRole::Complete))
            slot->Assign(std::forward<F>(callback));
    return *this;
}

template <class Get, class Set>
Tween TweenManager::To(Get&& get, Set&& set, const TweenValueOf<Get>& end, float duration) {
    return To(nullptr, Handle{}, std::forward<Get>(get), std::forward<Set>(set), end, duration);
}

template <class Get, class Set>
Tween TweenManager::To(const void* target, Handle liveness, Get&& get, Set&& set,
                       const TweenValueOf<Get>& end, float duration) {
    using T = TweenValueOf<Get>;
    using Traits = tween_detail::ValueTraits<T>;
    static_assert(Traits::kSupported, "tween values are float, Vec2, Vec3, Vec4, Color or Quat");
    float values[4] = {};
    Traits::Store(end, values);
    return Create(Traits::kKind, tween_detail::MakeGetter<T>(std::forward<Get>(get)),
                  tween_detail::MakeSetter<T>(std::forward<Set>(set)), values, duration, target, liveness);
}

template <class T>
Tween TweenManager::To(const void* target, Handle liveness, T* value, const T& end, float duration) {
    using Traits = tween_detail::ValueTraits<T>;
    static_assert(tween_detail::kWrittenInPlace<T>,
                  "values written in place are float, Vec2, Vec3, Vec4 or Color");
    float values[4] = {};
    Traits::Store(end, values);
    tween_detail::ValueAccess set;
    float* floats = reinterpret_cast<float*>(value);
    std::memcpy(set.storage, &floats, sizeof floats);
    set.invoke = [](void*, float*) {};  // never called: the step writes through the pointer
    return Create(Traits::kKind, tween_detail::MakeGetter<T>([value] { return *value; }), set, values,
                  duration, target, liveness, true);
}

template <class Get, class Set>
Tween TweenManager::Rotate(Get&& get, Set&& set, const Vec3& endEuler, float duration, RotateMode mode) {
    return Rotate(nullptr, Handle{}, std::forward<Get>(get), std::forward<Set>(set), endEuler, duration,
                  mode);
}

template <class Get, class Set>
Tween TweenManager::Rotate(const void* target, Handle liveness, Get&& get, Set&& set, const Vec3& endEuler,
                           float duration, RotateMode mode) {
    static_assert(std::is_same_v<TweenValueOf<Get>, Quat>, "rotation tweens get and set a Quat");
    using tween_detail::ValueKind;
    const ValueKind kind = mode == RotateMode::Fast            ? ValueKind::EulerFast
                           : mode == RotateMode::FastBeyond360 ? ValueKind::EulerBeyond360
                                                               : ValueKind::EulerLocalAdd;
    const float values[4] = {endEuler.x, endEuler.y, endEuler.z, 0.0f};
    return Create(kind, tween_detail::MakeGetter<Quat>(std::forward<Get>(get)),
                  tween_detail::MakeSetter<Quat>(std::forward<Set>(set)), values, duration, target, liveness);
}

template <class F>
Tween TweenManager::Virtual(float from, float to, float duration, F&& onValue) {
    static_assert(std::is_invocable_v<std::decay_t<F>&, float>, "a virtual tween's callback takes a float");
    Tween tween = CreateVirtual(from, to, duration);
    if (auto* slot = AttachCallback(tween.Id(), CallbackRole::Value)) slot->Assign(std::forward<F>(onValue));
    return tween;
}

}  // namespace engine
