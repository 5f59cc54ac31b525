#pragma once
// Timed sequences as C++20 coroutines. A behaviour starts one with StartRoutine; the world
// resumes it after each wait, in the frame's routine pass.
//
//   Routine Grant() {
//       SpawnCoins();
//       co_await WaitSeconds(1.2f);
//       Reload();
//   }

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind { None, GameSeconds, RealSeconds, Frames, Until };

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    double amount = 0;  // seconds, or frames
    std::function<bool()> condition;
};

class Routine {
  public:
    struct promise_type {
        WaitRequest request;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using HandleType = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(HandleType h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    HandleType Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

  private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    HandleType handle_{};
};

namespace detail {
struct WaitAwaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) { h.promise().request = std::move(request); }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Game time: stretched by the time scale.
inline detail::WaitAwaiter WaitSeconds(double seconds) {
    return {{WaitKind::GameSeconds, seconds, {}}};
}
// Real time: not affected by the time scale.
inline detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return {{WaitKind::RealSeconds, seconds, {}}};
}
inline detail::WaitAwaiter NextFrame() {
    return {{WaitKind::Frames, 1, {}}};
}
inline detail::WaitAwaiter WaitFrames(int frames) {
    return {{WaitKind::Frames, static_cast<double>(frames), {}}};
}
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition) {
    return {{WaitKind::Until, 0, std::move(condition)}};
}

// Identifies a running routine; StopRoutine takes it. Empty once the routine has ended.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

}  // namespace engine
