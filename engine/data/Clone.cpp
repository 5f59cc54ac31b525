// Clone: copies a live subtree in the original's world. Each component's field list is walked
// once on the original, recording its values in binary form (no text, nothing parsed), then
// once on the copy, reading them back by name, in the same modes as data goes through them: a
// component's Fields sees a write on the original and a read on the copy, just as when its
// data is loaded, so whatever a list does on reading (checks, derived state) happens here too.
// References into the subtree are recorded by position and land on the copies; references
// outside it keep their target; assets are shared.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/CloneTape.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

namespace detail {

namespace {

using clone::Scratch;

// A clone's Awake may clone again: each clone in progress has its own scratch.
class ScratchLease {
  public:
    ScratchLease() {
        // Scratches are held by pointer, so the pool can grow while others are in use.
        for (auto& s : Pool())
            if (!s->busy) {
                s_ = s.get();
                break;
            }
        if (!s_) s_ = Pool().emplace_back(std::make_unique<Scratch>()).get();
        s_->busy = true;
    }
    ~ScratchLease() {
        s_->tape.assets.clear();  // not kept alive by a finished clone
        s_->busy = false;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() const { return *s_; }

  private:
    static std::vector<std::unique_ptr<Scratch>>& Pool() {
        static std::vector<std::unique_ptr<Scratch>> pool;
        return pool;
    }
    Scratch* s_ = nullptr;
};

}  // namespace

SceneObject* CopyObjects(SceneObject& original, SceneNode* parent, const Pose* pose) {
    if (original.IsDestroyed()) {
        Log::Error("cannot clone \"" + original.Name() + "\": it is destroyed");
        return nullptr;
    }
    World& world = original.GetWorld();
    SceneObject* root = nullptr;
    {
        ScratchLease lease;
        Scratch& s = *lease;
        std::string error;
        if (!clone::Record(original, s, error)) {
            Log::Error("cannot clone \"" + original.Name() + "\": " + error);
            return nullptr;
        }
        world.HoldActivation();
        root = clone::Build(s, world, parent);
        if (!root) {
            world.ReleaseActivation(nullptr);
            return nullptr;
        }
    }
    if (pose) root->Node().SetPositionAndRotation(pose->position, pose->rotation);
    world.ReleaseActivation(root);
    return root;
}

}  // namespace detail

// The copy goes under the given parent; the original's own parent is not consulted.
SceneObject* Clone(SceneObject& original, SceneNode* parent) {
    return detail::CopyObjects(original, parent, nullptr);
}

SceneObject* Clone(SceneObject& original, const Vec3& position, const Quat& rotation, SceneNode* parent) {
    const Pose pose{position, rotation};
    return detail::CopyObjects(original, parent, &pose);
}

}  // namespace engine