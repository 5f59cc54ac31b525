#pragma once
// Generation-checked handles. Every scene object and component registers itself here; a handle
// to something destroyed resolves to nullptr instead of dangling. Main thread only.

#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

struct Handle {
    uint32_t index = 0;  // 0 is never issued: a default handle is empty
    uint32_t generation = 0;
    bool operator==(const Handle&) const = default;
    explicit operator bool() const { return index != 0; }
};

class HandleRegistry {
  public:
    static Handle Register(void* target);
    static void Unregister(Handle handle);
    // Inline: every Ref and every tween's liveness check comes through here.
    static void* Resolve(Handle handle) {
        if (handle.index >= count_) return nullptr;  // also the empty handle: slot 0 is never issued
        const Slot& slot = table_[handle.index];
        return slot.generation == handle.generation ? slot.target : nullptr;
    }

  private:
    struct Slot {
        void* target = nullptr;
        uint32_t generation = 1;
    };
    static std::vector<Slot>& Slots();
    static std::vector<uint32_t>& FreeList();
    // A view of Slots() kept by Register; constant-initialised, so valid before any constructor.
    inline static const Slot* table_ = nullptr;
    inline static uint32_t count_ = 0;
};

class SceneObject;
class SceneNode;
class Component;

// A reference that reads as empty once its target is destroyed. T is SceneObject, SceneNode
// (resolved through its object) or a component type.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Set(target); }
    Ref(T& target) { Set(&target); }

    T* Get() const;
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }

    Handle GetHandle() const { return handle_; }
    void Reset() { handle_ = {}; }
    void Set(T* target);

  private:
    Handle handle_{};
};

}  // namespace engine
