#pragma once
// Base of everything that sits on a scene object. Engine components (colliders, cameras,
// interface models) and game behaviours share the same lifecycle hooks; only behaviours get
// per-frame callbacks (see Behaviour.h).

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Handle.h"

namespace engine {

class SceneObject;
class SceneNode;
class World;
class FieldVisitor;
class Behaviour;

// The per-frame callbacks a behaviour class defines: the frame calls only those.
enum FrameCallback : unsigned {
    kFixedUpdateCallback = 1u << 0,
    kUpdateCallback = 1u << 1,
    kLateUpdateCallback = 1u << 2,
    kAllFrameCallbacks = kFixedUpdateCallback | kUpdateCallback | kLateUpdateCallback,
};

// How the frame calls one callback of a behaviour.
using FrameCall = void (*)(Behaviour&);
// The callbacks a behaviour's class defines (FrameCallback bits) and how to call each: straight
// into the class's own function where ENGINE_COMPONENT knows the class, else through the vtable.
struct FrameCalls {
    unsigned mask = kAllFrameCallbacks;
    FrameCall fixedUpdate = nullptr;
    FrameCall update = nullptr;
    FrameCall lateUpdate = nullptr;
};

namespace component_detail {
// A callback counts as defined unless T plainly inherits Behaviour's empty one (a callback T
// cannot name from here, a private override say, counts as defined, and is called virtually).
template <class T, class Member>
constexpr bool Inherited(Member) {
    return std::is_same_v<Member, void (Behaviour::*)()>;
}

// Every callback, through the vtable: for classes the frame knows nothing about.
const FrameCalls& VirtualFrameCalls();

template <class T>
struct DirectCalls {
    // Qualified, so not virtual: the class is known to be exactly T.
    static void FixedUpdate(Behaviour& b) {
        if constexpr (requires { &T::FixedUpdate; })
            static_cast<T&>(b).T::FixedUpdate();
        else
            VirtualFrameCalls().fixedUpdate(b);
    }
    static void Update(Behaviour& b) {
        if constexpr (requires { &T::Update; })
            static_cast<T&>(b).T::Update();
        else
            VirtualFrameCalls().update(b);
    }
    static void LateUpdate(Behaviour& b) {
        if constexpr (requires { &T::LateUpdate; })
            static_cast<T&>(b).T::LateUpdate();
        else
            VirtualFrameCalls().lateUpdate(b);
    }
};

template <class T>
constexpr FrameCalls FrameCallsOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return {0, nullptr, nullptr, nullptr};
    } else {
        FrameCalls calls{0, &DirectCalls<T>::FixedUpdate, &DirectCalls<T>::Update,
                         &DirectCalls<T>::LateUpdate};
        if constexpr (requires { &T::FixedUpdate; }) {
            if (!Inherited<T>(&T::FixedUpdate)) calls.mask |= kFixedUpdateCallback;
        } else {
            calls.mask |= kFixedUpdateCallback;
        }
        if constexpr (requires { &T::Update; }) {
            if (!Inherited<T>(&T::Update)) calls.mask |= kUpdateCallback;
        } else {
            calls.mask |= kUpdateCallback;
        }
        if constexpr (requires { &T::LateUpdate; }) {
            if (!Inherited<T>(&T::LateUpdate)) calls.mask |= kLateUpdateCallback;
        } else {
            calls.mask |= kLateUpdateCallback;
        }
        return calls;
    }
}

template <class T>
const FrameCalls& FrameCallsFor() {
    static constexpr FrameCalls calls = FrameCallsOf<T>();
    return calls;
}
}  // namespace component_detail

// Declares the name under which a component is known to scene data and the registry. A class
// derived from one without its own declaration gets every frame callback called, to be safe.
#define ENGINE_COMPONENT(Class, Name)                                                              \
  public:                                                                                          \
    static constexpr const char* kTypeName = Name;                                                 \
    const char* TypeName() const override {                                                        \
        return kTypeName;                                                                          \
    }                                                                                              \
    const ::engine::FrameCalls& FrameCallTable() const override {                                  \
        return typeid(*this) == typeid(Class) ? ::engine::component_detail::FrameCallsFor<Class>() \
                                              : ::engine::component_detail::VirtualFrameCalls();   \
    }                                                                                              \
                                                                                                   \
  private:

// Component classes are numbered as they are first seen, so finding a component of a type is
// a comparison of numbers (with one dynamic_cast per pair of classes, remembered), not a
// dynamic_cast per component.
class ComponentTypes {
  public:
    // The number of the class `type`.
    static uint32_t IdOf(const std::type_info& type);
    template <class T>
    static uint32_t Id() {
        static const uint32_t id = IdOf(typeid(T));
        return id;
    }
    // Whether a component whose class is number `actual` is a T; `sample` is one such component.
    template <class T>
    static bool Is(uint32_t actual, const Component& sample);

  private:
    static int8_t& Relation(uint32_t actual, uint32_t wanted);  // -1 unknown, 0 no, 1 yes
    // relations_[actual][wanted], as Relation fills it.
    inline static std::vector<std::vector<int8_t>> relations_;
};

class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual const char* TypeName() const = 0;
    // How messages name it: `Type on "object": ` (the object's name empty while unattached).
    std::string MessagePrefix() const;
    // The FrameCallback bits of a behaviour's class and how to call them (ENGINE_COMPONENT
    // works them out).
    virtual const FrameCalls& FrameCallTable() const;
    unsigned FrameCallbacks() const { return FrameCallTable().mask; }
    // Lists the fields scene data may set, in declaration order, by their data names.
    virtual void Fields(FieldVisitor&) {}

    SceneObject& Object() const { return *object_; }
    SceneNode& Node() const { return *node_; }
    World& GetWorld() const { return *world_; }
    Handle GetHandle() const { return handle_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return destroyed_; }
    bool HasStarted() const { return started_; }

    // Lifecycle: Awake once when the object first becomes active; OnEnable / OnDisable whenever
    // the component or its object switches; OnDestroy once.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Components live in slot pools (SlotPool.h), in creation order.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    static void* operator new(size_t size, std::align_val_t align) { return ::operator new(size, align); }
    static void operator delete(void* p, size_t size, std::align_val_t align) {
        ::operator delete(p, size, align);
    }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

  private:
    friend class SceneObject;
    friend class World;
    friend class WorldIndex;
    // What the frame reads of every behaviour comes first: with the vtable pointer it fits the
    // 32 bytes a slot keeps within one cache line.
    SceneNode* node_ = nullptr;  // the object's, kept here so behaviours reach it directly
    World* world_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool liveEnabled_ = false;  // OnEnable ran without a matching OnDisable
    bool started_ = false;
    bool destroyed_ = false;
    uint32_t typeId_ = 0;  // ComponentTypes number of the dynamic class, set when attached
    SceneObject* object_ = nullptr;
    Handle handle_{};
    uint64_t sequence_ = 0;  // creation order across the world
};

template <class T>
bool ComponentTypes::Is(uint32_t actual, const Component& sample) {
    if constexpr (std::is_base_of_v<T, Component>) return true;  // every component is one
    const uint32_t wanted = Id<T>();
    if (actual == wanted) return true;
    if (actual < relations_.size() && wanted < relations_[actual].size() && relations_[actual][wanted] >= 0)
        return relations_[actual][wanted] != 0;
    int8_t& known = Relation(actual, wanted);
    if (known < 0) known = dynamic_cast<const T*>(&sample) != nullptr ? 1 : 0;
    return known != 0;
}

}  // namespace engine
