#pragma once
// Keeps despawned instances of a template (any blueprint) for reuse, grouped by the template;
// the template builds a new one when none is free. A despawned object is
// deactivated and detached (no parent); spawning it again gives it the new parent and pose and
// the local scale it was built with, then activates it. Pooled objects are ordinary scene
// objects: when the scene is replaced they are destroyed with it and simply dropped here.

#include <unordered_map>
#include <vector>

#include "engine/core/Blueprint.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"

namespace engine {

class ObjectPool : public WorldSystem {
  public:
    using Key = const Blueprint*;

    explicit ObjectPool(World& world) : world_(&world) {}
    static ObjectPool& Of(World& world) { return world.System<ObjectPool>(); }

    // A free instance of the template, or a new one it builds, at a world pose under a parent
    // (may be null). Null when the template is null or builds nothing.
    SceneObject* Spawn(const Blueprint* blueprint, const Vec3& position, const Quat& rotation,
                       SceneNode* parent = nullptr);
    // Returns a spawned object to its pool. An object the pool did not spawn is destroyed
    // (with a warning); despawning twice is ignored.
    void Despawn(SceneObject& object);

    bool IsSpawned(const SceneObject& object) const;
    // Instances of the template waiting for reuse / out in the scene.
    int FreeCount(Key key) const;
    int SpawnedCount(Key key) const;

    void OnObjectDestroyed(SceneObject& object) override;

  private:
    struct Instance {
        Key key = nullptr;
        Vec3 builtScale{1, 1, 1};
        bool out = false;  // spawned and not yet returned
    };
    void PruneFree(Key key);

    World* world_;
    std::unordered_map<Key, std::vector<Ref<SceneObject>>> free_;
    // Every live instance the pool made, by object handle (index and generation).
    std::unordered_map<uint64_t, Instance> instances_;
};

}  // namespace engine
