/*
 * Hands out scene objects built from blueprints and takes them back for reuse. A record in
 * instances_ is made when an object is built and stays through each despawn until
 * OnObjectDestroyed; its `out` flag tells whether the object is in use or waiting. Free lists may
 * hold references to objects that have since died, so Spawn prunes and checks them before reuse.
 */
#include "engine/core/ObjectPool.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

namespace {
// Index 3 with generation 2 gives 0x300000002, so a reused index with a new generation gets a
// different key.
uint64_t KeyOf(Handle h) {
    return (static_cast<uint64_t>(h.index) << 32) | h.generation;
}
}  // namespace

void ObjectPool::PruneFree(Key key) {
    auto it = free_.find(key);
    if (it == free_.end()) return;
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<SceneObject>& r) { return !r; }),
               list.end());
}

SceneObject* ObjectPool::Spawn(const Blueprint* blueprint, const Vec3& position, const Quat& rotation,
                               SceneNode* parent) {
    const Key key = blueprint;
    if (!key) {
        Log::Warning("ObjectPool: spawn without a template");
        return nullptr;
    }
    PruneFree(key);
    auto freeIt = free_.find(key);
    while (freeIt != free_.end() && !freeIt->second.empty()) {
        SceneObject* o = freeIt->second.back().Get();
        // Popped before the checks, so an entry that fails them is discarded and the loop moves
        // on.
        freeIt->second.pop_back();
        if (!o || o->IsPendingDestroy()) continue;
        auto inst = instances_.find(KeyOf(o->GetHandle()));
        if (inst == instances_.end()) continue;
        inst->second.out = true;
        SceneNode& node = o->Node();
        // The parent must be set before the pose, because the world pose is converted to local
        // values through it.
        node.SetParent(parent, false);
        node.SetLocalScale(inst->second.builtScale);
        node.SetPositionAndRotation(position, rotation);
        // Last, so the object's OnEnable already sees its new place.
        o->SetActive(true);
        return o;
    }
    const Pose pose{position, rotation};
    SceneObject* o = blueprint->Build(*world_, parent, &pose);
    if (!o) return nullptr;
    // The scale is recorded right after building, so changes made during use do not carry over to
    // the next spawn.
    instances_[KeyOf(o->GetHandle())] = Instance{key, o->Node().LocalScale(), true};
    return o;
}

void ObjectPool::Despawn(SceneObject& object) {
    if (object.IsDestroyed()) return;
    auto it = instances_.find(KeyOf(object.GetHandle()));
    if (it == instances_.end()) {
        Log::Warning("ObjectPool: \"" + object.Name() + "\" was not spawned by the pool; destroying it");
        world_->Destroy(object);
        return;
    }
    if (!it->second.out) return;
    // Cleared before deactivation, so a nested Despawn from a callback stops at the check above
    // and the object cannot enter the free list twice.
    it->second.out = false;
    object.SetActive(false);
    object.Node().SetParent(nullptr, false);
    free_[it->second.key].push_back(Ref<SceneObject>(object));
}

bool ObjectPool::IsSpawned(const SceneObject& object) const {
    auto it = instances_.find(KeyOf(object.GetHandle()));
    return it != instances_.end() && it->second.out;
}

int ObjectPool::FreeCount(Key key) const {
    auto it = free_.find(key);
    if (it == free_.end()) return 0;
    return static_cast<int>(std::count_if(it->second.begin(), it->second.end(),
                                          [](const Ref<SceneObject>& r) { return static_cast<bool>(r); }));
}

int ObjectPool::SpawnedCount(Key key) const {
    // Walks the records of every template, so the cost grows with the whole pool.
    return static_cast<int>(std::count_if(instances_.begin(), instances_.end(), [key](const auto& entry) {
        return entry.second.key == key && entry.second.out;
    }));
}

void ObjectPool::OnObjectDestroyed(SceneObject& object) {
    // Any free list entry stays behind; PruneFree drops it once its reference is empty.
    instances_.erase(KeyOf(object.GetHandle()));
}

}  // namespace engine
