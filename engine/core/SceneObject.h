#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneNode.h"

namespace engine {

class World;

class SceneObject {
  public:
    SceneObject(World& world, std::string name);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    World& GetWorld() const { return *world_; }
    // Order of creation in the world: a later object has a greater number.
    uint64_t Serial() const { return serial_; }
    SceneNode& Node() { return node_; }
    const SceneNode& Node() const { return node_; }
    Handle GetHandle() const { return handle_; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer);
    // Counts every layer change of any object: what mirrors layers looks again only when it moved.
    static uint64_t LayerChanges() { return layerChanges_; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyed_; }
    bool IsPendingDestroy() const { return pendingDestroy_; }
    bool IsDying() const { return dying_ || destroyed_; }

    // Survives the replacement of the active scene (applies to the root of its hierarchy).
    bool SurvivesSceneLoad() const;
    void SetSurvivesSceneLoad(bool survive) { survivesSceneLoad_ = survive; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    // Adds an already built component (the data loader uses this).
    Component& Attach(std::unique_ptr<Component> component);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (T* t = As<T>(*c)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (T* t = As<T>(*c)) out.push_back(t);
        return out;
    }
    // This object first, then its parents, nearest first.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const SceneNode* n = &node_; n; n = n->Parent()) {
            const SceneObject& o = n->Object();
            if (!includeInactive && !o.ActiveInHierarchy()) continue;
            if (auto* t = o.GetComponent<T>()) return t;
        }
        return nullptr;
    }
    // This object and its descendants, depth first in child order.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (SceneNode* child : node_.Children())
            if (auto* t = child->Object().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // Changes (to a value never used before, by any object) whenever what GetComponent can
    // find here changes: a lookup remembered with its stamp stays right while they match.
    uint64_t ComponentsStamp() const { return componentsStamp_; }
    // The latest stamp given to any object: unchanged means no object was made and no
    // component added or removed anywhere since it was read.
    static uint64_t LastComponentsStamp() { return lastStamp_; }

    // The component as a T, or null (also when it is destroyed).
    template <class T>
    static T* As(Component& c) {
        if (c.IsDestroyed() || !ComponentTypes::Is<T>(c.typeId_, c)) return nullptr;
        if constexpr (std::is_base_of_v<Component, T>) {
            return static_cast<T*>(&c);
        } else {
            return dynamic_cast<T*>(&c);  // an interface beside Component
        }
    }
    // Objects live in slot pools (SlotPool.h), in creation order.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

  private:
    friend class World;
    friend class SceneNode;
    friend class Component;
    friend class WorldIndex;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        for (const auto& c : components_)
            if (T* t = As<T>(*c)) out.push_back(t);
        for (SceneNode* child : node_.Children())
            child->Object().CollectInChildren(out, includeInactive);
    }

    // The node first: a slot starts on a cache line, and the node's hot fields lead it.
    SceneNode node_;
    World* world_;
    Handle handle_{};
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool liveActive_ = false;  // activation callbacks ran for the current active state
    bool survivesSceneLoad_ = false;
    bool pendingDestroy_ = false;
    bool destroyed_ = false;
    bool dying_ = false;  // being destroyed right now: callbacks are running
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t componentsStamp_ = 0;
    uint64_t serial_ = 0;
    // ActiveInHierarchy as worked out in activation epoch activeEpoch_.
    mutable uint64_t activeEpoch_ = 0;
    mutable bool activeInHierarchy_ = false;
    // Bumped by whatever can change an object's activity in the hierarchy: its own active flag,
    // its parent, its destruction, of any object.
    inline static uint64_t activationEpoch_ = 1;
    static void ActivationChanged() { ++activationEpoch_; }
    inline static uint64_t lastStamp_ = 0;
    inline static uint64_t layerChanges_ = 0;
    void ComponentsChanged() { componentsStamp_ = ++lastStamp_; }
};

template <class T>
T* Ref<T>::Get() const {
    void* p = HandleRegistry::Resolve(handle_);
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, SceneObject>) {
        return static_cast<SceneObject*>(p);
    } else if constexpr (std::is_same_v<T, SceneNode>) {
        return &static_cast<SceneObject*>(p)->Node();
    } else {
        static_assert(std::is_base_of_v<Component, T>, "Ref targets objects, nodes or components");
        return static_cast<T*>(static_cast<Component*>(p));
    }
}

template <class T>
void Ref<T>::Set(T* target) {
    if (!target) {
        handle_ = {};
    } else if constexpr (std::is_same_v<T, SceneNode>) {
        handle_ = target->Object().GetHandle();
    } else {
        handle_ = target->GetHandle();
    }
}

}  // namespace engine
