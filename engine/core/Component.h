#pragma once
// Base of everything that sits on a scene object. Engine components (colliders, cameras,
// interface models) and game behaviours share the same lifecycle hooks; only behaviours get
// per-frame callbacks (see Behaviour.h).

#include <cstdint>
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

// Declares the name under which a component is known to scene data and the registry.
#define ENGINE_COMPONENT(Class, Name)              \
  public:                                          \
    static constexpr const char* kTypeName = Name; \
    const char* TypeName() const override {        \
        return kTypeName;                          \
    }                                              \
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
    // Lists the fields scene data may set, in declaration order, by their data names.
    virtual void Fields(FieldVisitor&) {}

    SceneObject& Object() const { return *object_; }
    SceneNode& Node() const;
    World& GetWorld() const;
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

  private:
    friend class SceneObject;
    friend class World;
    SceneObject* object_ = nullptr;
    uint32_t typeId_ = 0;  // ComponentTypes number of the dynamic class, set when attached
    Handle handle_{};
    uint64_t sequence_ = 0;  // creation order across the world
    bool enabled_ = true;
    bool awoken_ = false;
    bool liveEnabled_ = false;  // OnEnable ran without a matching OnDisable
    bool started_ = false;
    bool destroyed_ = false;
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
