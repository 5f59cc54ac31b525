/*
 * Carries out the destruction of objects and components in stages. Requests wait in queues, with
 * or without a delay, until FlushDestroyed drains them; DestroyImmediate skips the queues. Both
 * ways end in DestroyNow for an object with its subtree, while a single component goes through
 * DestroyComponentNow. These set the flags, run the callbacks and withdraw the handles, but leave
 * the memory allocated. RemoveDeadEntries frees it later, and does work only when somethingDied_
 * has been set.
 */
#include <algorithm>

#include "engine/core/World.h"
#include "engine/core/WorldInternal.h"

namespace engine {

using world_detail::Tolerance;

void World::Destroy(SceneObject& object, double delay) {
    if (object.destroyed_) return;
    if (delay > 0) {
        // Stored as a handle, not a pointer, because the object may be destroyed and freed before
        // the delay runs out.
        delayedDestroy_.push_back({object.GetHandle(), clock_.time + delay});
        return;
    }
    // The flag keeps an object from being queued twice. A delayed request does not set it, so an
    // object can still be destroyed earlier than its delay.
    if (object.pendingDestroy_) return;
    object.pendingDestroy_ = true;
    pendingDestroy_.push_back(&object);
}

void World::Destroy(Component& component) {
    if (component.destroyed_) return;
    // Duplicates are possible here; FlushDestroyed tests destroyed_ before it acts on each entry.
    pendingComponentDestroy_.push_back(&component);
}

void World::DestroyImmediate(SceneObject& object) {
    if (object.destroyed_) return;
    // The storage itself goes at the end of the next frame: a caller up the stack (an Awake,
    // an OnDisable) may still hold the object.
    DestroyNow(object);
}

void World::FlushDestroyed() {
    for (auto& d : delayedDestroy_) {
        // The tolerance grows with the deadline: for d.at = 100 it is 0.00001, so a clock at
        // 99.999995 already counts as due.
        if (clock_.time + Tolerance(d.at) < d.at) continue;
        // Destroy only queues the object, so no callback runs while delayedDestroy_ is being
        // walked.
        if (auto* o = static_cast<SceneObject*>(HandleRegistry::Resolve(d.object))) Destroy(*o);
        // An empty handle marks the entry as dealt with, whether or not the object still existed;
        // the erase below drops it.
        d.object = {};
    }
    delayedDestroy_.erase(std::remove_if(delayedDestroy_.begin(), delayedDestroy_.end(),
                                         [](const DelayedDestroy& d) { return !d.object; }),
                          delayedDestroy_.end());
    // Callbacks may ask for further destruction, so the loop runs until both queues stay empty.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        std::vector<Component*> comps;
        // Swapped out first, so a callback that queues more does not grow the vector being
        // iterated.
        comps.swap(pendingComponentDestroy_);
        for (Component* c : comps)
            if (!c->destroyed_) DestroyComponentNow(*c);
        std::vector<SceneObject*> objs;
        objs.swap(pendingDestroy_);
        for (SceneObject* o : objs)
            if (!o->destroyed_) DestroyNow(*o);
    }
}

void World::DestroyComponentNow(Component& c) {
    if (c.liveEnabled_) {
        // Cleared before the callback, so a nested destruction does not call OnDisable again.
        c.liveEnabled_ = false;
        c.OnDisable();
    }
    // Set before OnDestroy, so a request made from inside that callback to destroy this component
    // returns at once.
    c.destroyed_ = true;
    c.object_->ComponentsChanged();
    index_.ComponentDied(c);
    somethingDied_ = true;
    if (c.awoken_) c.OnDestroy();
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        StopRoutines(*b);
        CancelInvoke(*b, {});
    }
    startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), &c), startQueue_.end());
    SceneObject& o = *c.object_;
    HandleRegistry::Unregister(c.handle_);
    c.handle_ = {};
    auto it = std::find_if(o.components_.begin(), o.components_.end(),
                           [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
    // Moved out before the erase, which would otherwise free the component.
    if (it != o.components_.end()) {
        // Kept alive until the frame's dead entries are removed, in case a caller still holds it.
        graveyard_.push_back(std::move(*it));
        o.components_.erase(it);
    }
}

void World::DestroyNow(SceneObject& root) {
    // The subtree is collected parent-first; callbacks run parent first, then removal. Marked
    // dying first, so callbacks cannot hang new objects under it.
    std::vector<SceneObject*> subtree;
    // Children are pushed in reverse so the first is popped first: for children A and B, all of
    // A's subtree is collected before B.
    std::vector<SceneNode*> stack{&root.node_};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        subtree.push_back(&n->Object());
        n->Object().dying_ = true;
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it)
            stack.push_back(*it);
    }
    // Every OnDisable in the subtree comes before the first OnDestroy of the next pass. The loops
    // go by index because a callback may add components and reallocate the vector.
    for (SceneObject* o : subtree) {
        if (o->destroyed_) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.liveEnabled_) {
                c.liveEnabled_ = false;
                c.OnDisable();
            }
        }
    }
    for (SceneObject* o : subtree) {
        if (o->destroyed_) continue;
        o->destroyed_ = true;
        SceneObject::ActivationChanged();
        o->liveActive_ = false;
        o->ComponentsChanged();
        // This marks the classes of the object's components too, so ComponentDied is not called
        // for them here.
        index_.ObjectDied(*o);
        somethingDied_ = true;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            // Set when, for instance, this component's own OnDestroy, run by DestroyComponentNow,
            // destroys the whole object.
            if (c.destroyed_) continue;
            c.destroyed_ = true;
            if (c.awoken_) c.OnDestroy();
            if (auto* b = dynamic_cast<Behaviour*>(&c)) {
                StopRoutines(*b);
                CancelInvoke(*b, {});
            }
        }
        for (size_t i = 0; i < systemOrder_.size(); ++i)
            systemOrder_[i]->OnObjectDestroyed(*o);
    }
    // Runs after all callbacks. Pointers left in these queues would dangle once the storage is
    // freed.
    for (SceneObject* o : subtree) {
        for (auto& c : o->components_) {
            auto* cp = c.get();
            startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), cp), startQueue_.end());
            pendingComponentDestroy_.erase(
                std::remove(pendingComponentDestroy_.begin(), pendingComponentDestroy_.end(), cp),
                pendingComponentDestroy_.end());
            HandleRegistry::Unregister(c->handle_);
            c->handle_ = {};
        }
        HandleRegistry::Unregister(o->handle_);
        o->handle_ = {};
        pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), o),
                              pendingDestroy_.end());
    }
    // Unlink from surviving parents: the root's, and any a callback moved a member under.
    for (SceneObject* o : subtree) {
        SceneNode* parent = o->node_.parent_;
        // A member whose parent died as well keeps its link, since both are freed together.
        if (parent && !parent->Object().destroyed_) {
            parent->RemoveChild(&o->node_);
            o->node_.parent_ = nullptr;
            o->node_.ForgetWorldPose();
        }
    }
    // The storage is released when dead entries are removed, outside any pass.
}

// The order matters: the frame lists and the index read IsDestroyed through raw pointers, so they
// are purged before objects_ and graveyard_ release the memory.
void World::RemoveDeadEntries() {
    if (!somethingDied_) return;
    somethingDied_ = false;
    // Destroyed components stay allocated until here, so the flag is safe to read.
    for (auto* list : {&fixedUpdates_, &updates_, &lateUpdates_})
        std::erase_if(*list, [](const FrameEntry& e) { return e.behaviour->IsDestroyed(); });
    index_.RemoveDead();
    auto dead = std::stable_partition(objects_.begin(), objects_.end(),
                                      [](const std::unique_ptr<SceneObject>& o) { return !o->destroyed_; });
    objects_.erase(dead, objects_.end());
    graveyard_.clear();
}

void World::DestroySceneObjects() {
    // Only the root's survivesSceneLoad_ counts; children share its fate. destroyed_ is tested
    // because an earlier root's callbacks may have destroyed this one.
    for (SceneObject* root : Roots())
        if (!root->survivesSceneLoad_ && !root->destroyed_) DestroyNow(*root);
}

}  // namespace engine
