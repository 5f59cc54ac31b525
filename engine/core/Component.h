#pragma once
// Base of everything that sits on a scene object. Engine components (colliders, cameras,
// interface models) and game behaviours share the same lifecycle hooks; only behaviours get
// per-frame callbacks (see Behaviour.h).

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

class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual const char* TypeName() const = 0;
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
    Handle handle_{};
    uint64_t sequence_ = 0;  // creation order across the world
    bool enabled_ = true;
    bool awoken_ = false;
    bool liveEnabled_ = false;  // OnEnable ran without a matching OnDisable
    bool started_ = false;
    bool destroyed_ = false;
};

}  // namespace engine
