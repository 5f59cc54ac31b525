/*
 * Turns typed values and callables into fixed-size data that the tween code can hold and call
 * without knowing their types. ValueTraits packs a supported type into up to four floats and names
 * its ValueKind; MakeGetter and MakeSetter wrap a callable in a ValueAccess, whose function
 * pointer restores the callable's type and converts through ValueTraits on each call.
 * SmallCallback works alike for callbacks, but also runs destructors and therefore cannot be
 * copied. A ValueAccess is copied as plain bytes, which is why its callables must be trivially
 * copyable.
 */
#pragma once
// Internals the tween templates need: value conversion to and from four floats, and callables
// stored in place so creating a tween never touches the heap.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/Types.h"

namespace engine::tween_detail {

// Says how a tween's floats are to be read. The three Euler kinds come from TweenManager::Rotate
// rather than from ValueTraits: their end value is in degrees, while their getter and setter still
// exchange a Quat.
enum class ValueKind : uint8_t { Float, Vec2, Vec3, Vec4, Quat, EulerFast, EulerBeyond360, EulerLocalAdd };

// Fallback for types without a specialisation. It exists so that the static_assert in
// TweenManager::To can name the supported types.
template <class T>
struct ValueTraits {
    static constexpr bool kSupported = false;
};
template <>
struct ValueTraits<float> {
    static constexpr bool kSupported = true;
    static constexpr ValueKind kKind = ValueKind::Float;
    static void Store(float v, float* out) { out[0] = v; }
    static float Load(const float* in) { return in[0]; }
};
template <>
struct ValueTraits<Vec2> {
    static constexpr bool kSupported = true;
    static constexpr ValueKind kKind = ValueKind::Vec2;
    static void Store(const Vec2& v, float* out) { out[0] = v.x, out[1] = v.y; }
    static Vec2 Load(const float* in) { return {in[0], in[1]}; }
};
template <>
struct ValueTraits<Vec3> {
    static constexpr bool kSupported = true;
    static constexpr ValueKind kKind = ValueKind::Vec3;
    static void Store(const Vec3& v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
    static Vec3 Load(const float* in) { return {in[0], in[1], in[2]}; }
};
template <>
struct ValueTraits<Vec4> {
    static constexpr bool kSupported = true;
    static constexpr ValueKind kKind = ValueKind::Vec4;
    static void Store(const Vec4& v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w; }
    static Vec4 Load(const float* in) { return {in[0], in[1], in[2], in[3]}; }
};
template <>
struct ValueTraits<Color> {
    static constexpr bool kSupported = true;
    // Shares the Vec4 kind, so alpha is interpolated just like the other three channels.
    static constexpr ValueKind kKind = ValueKind::Vec4;
    static void Store(const Color& c, float* out) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }
    static Color Load(const float* in) { return {in[0], in[1], in[2], in[3]}; }
};
template <>
struct ValueTraits<Quat> {
    static constexpr bool kSupported = true;
    static constexpr ValueKind kKind = ValueKind::Quat;
    static void Store(const Quat& q, float* out) { out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w; }
    static Quat Load(const float* in) {
        Quat q;
        q.x = in[0], q.y = in[1], q.z = in[2], q.w = in[3];
        return q;
    }
};

// Values a tween may write straight into memory: N floats in the order Store writes them.
template <class T>
inline constexpr bool kWrittenInPlace =
    std::is_same_v<T, float> || std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> ||
    std::is_same_v<T, Vec4> || std::is_same_v<T, Color>;
// The in-place path writes through a float*, so padding or an extra member in one of these types
// would send floats to the wrong bytes.
static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float) &&
              sizeof(Vec4) == 4 * sizeof(float) && sizeof(Color) == 4 * sizeof(float));
static_assert(offsetof(Color, a) == 3 * sizeof(float));

// A getter (writes the value) or setter (reads it) over a value held as up to four floats.
inline constexpr std::size_t kAccessStorage = 24;
// The bytes of a callable together with the function that knows their type. Calling it with a null
// invoke is not checked. For a tween written in place, the setter's storage holds a float* instead
// of a callable.
struct ValueAccess {
    alignas(8) unsigned char storage[kAccessStorage];
    void (*invoke)(void* storage, float* values) = nullptr;

    explicit operator bool() const { return invoke != nullptr; }
    void operator()(float* values) { invoke(storage, values); }
};

template <class Fn>
void CheckAccessCallable() {
    // No destructor is ever run on the stored callable and its bytes are copied with the struct,
    // so a lambda capturing a std::string or a shared_ptr is rejected here.
    static_assert(std::is_trivially_copyable_v<Fn> && std::is_trivially_destructible_v<Fn>,
                  "tween getters and setters are stored in place: capture pointers or plain values only");
    static_assert(sizeof(Fn) <= kAccessStorage, "tween getter/setter captures more than 24 bytes");
    static_assert(alignof(Fn) <= 8, "tween getter/setter over-aligned");
}

template <class T, class F>
ValueAccess MakeGetter(F&& f) {
    using Fn = std::decay_t<F>;
    CheckAccessCallable<Fn>();
    ValueAccess a;
    ::new (static_cast<void*>(a.storage)) Fn(std::forward<F>(f));
    // A lambda without captures converts to a plain function pointer; Fn and T are baked into its
    // body, which is how the untyped bytes get their type back.
    a.invoke = [](void* s, float* values) {
        ValueTraits<T>::Store(static_cast<T>((*std::launder(reinterpret_cast<Fn*>(s)))()), values);
    };
    return a;
}

template <class T, class F>
ValueAccess MakeSetter(F&& f) {
    using Fn = std::decay_t<F>;
    CheckAccessCallable<Fn>();
    static_assert(std::is_invocable_v<Fn&, const T&>, "tween setter must accept the getter's value type");
    ValueAccess a;
    ::new (static_cast<void*>(a.storage)) Fn(std::forward<F>(f));
    // Same signature as a getter's function, but here the floats are the input and are only read.
    a.invoke = [](void* s, float* values) {
        (*std::launder(reinterpret_cast<Fn*>(s)))(ValueTraits<T>::Load(values));
    };
    return a;
}

// A callback taking nothing (or the current float, for virtual tweens), held in place. It is
// constructed where it lives and never moved, so any callable up to the size fits.
inline constexpr std::size_t kCallbackStorage = 48;
// Empty while invoke_ is null. destroy_ stays null for a callable with a trivial destructor, so
// Reset then has nothing to run.
class SmallCallback {
  public:
    SmallCallback() = default;
    SmallCallback(const SmallCallback&) = delete;
    SmallCallback& operator=(const SmallCallback&) = delete;
    ~SmallCallback() { Reset(); }

    template <class F>
    void Assign(F&& f) {
        using Fn = std::decay_t<F>;
        static_assert(std::is_invocable_v<Fn&> || std::is_invocable_v<Fn&, float>,
                      "tween callbacks take no arguments");
        static_assert(sizeof(Fn) <= kCallbackStorage, "tween callback captures more than 48 bytes");
        static_assert(alignof(Fn) <= alignof(std::max_align_t), "tween callback over-aligned");
        // Destroys the earlier callable before its bytes are reused. It also leaves the slot empty
        // if the new callable's constructor throws, since invoke_ is set only after construction.
        Reset();
        ::new (static_cast<void*>(storage_)) Fn(std::forward<F>(f));
        invoke_ = [](void* s, float v) {
            Fn& fn = *std::launder(reinterpret_cast<Fn*>(s));
            // A callable that can take a float gets the value, even if it could also be called
            // with no argument.
            if constexpr (std::is_invocable_v<Fn&, float>) {
                fn(v);
            } else {
                (void)v;
                fn();
            }
        };
        if constexpr (!std::is_trivially_destructible_v<Fn>) {
            destroy_ = [](void* s) { std::launder(reinterpret_cast<Fn*>(s))->~Fn(); };
        }
    }

    void Reset() {
        // Both pointers are cleared before the destructor runs, so a destructor that reaches this
        // callback again finds it empty and cannot destroy the callable twice.
        auto destroy = destroy_;
        invoke_ = nullptr;
        destroy_ = nullptr;
        if (destroy) destroy(storage_);
    }
    void operator()(float value = 0.0f) {
        if (invoke_) invoke_(storage_, value);
    }
    explicit operator bool() const { return invoke_ != nullptr; }

  private:
    alignas(std::max_align_t) unsigned char storage_[kCallbackStorage];
    void (*invoke_)(void*, float) = nullptr;
    void (*destroy_)(void*) = nullptr;
};

}  // namespace engine::tween_detail
