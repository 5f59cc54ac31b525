// Building a template's objects, and copies of live ones: objects are built while activation is
// held, every field (references resolved) is set, then the new root comes alive in one go.

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

namespace {

// Refuses a tree without exactly one root. Each way out after the hold must release it: with the
// root when objects were built, with null when none were.
SceneObject* BuildRoot(World& world, const detail::ObjectTree& tree, SceneNode* parent, const Pose* pose) {
    if (tree.roots.size() != 1) return nullptr;
    world.HoldActivation();
    std::vector<SceneObject*> created = detail::BuildObjects(tree, world, parent);
    if (created.empty()) {
        world.ReleaseActivation(nullptr);
        return nullptr;
    }
    SceneObject* root = created[tree.roots[0]];
    // The pose is set before the release, so activation already finds the root in its final place.
    if (pose) root->Node().SetPositionAndRotation(pose->position, pose->rotation);
    world.ReleaseActivation(root);
    return root;
}

// Turns the live object into the same kind of tree a template holds, so BuildRoot serves both. A
// destroyed original or a failed conversion is logged and gives null.
SceneObject* CloneObject(SceneObject& original, SceneNode* parent, const Pose* pose) {
    if (original.IsDestroyed()) {
        Log::Error("cannot clone \"" + original.Name() + "\": it is destroyed");
        return nullptr;
    }
    std::string error;
    auto tree = detail::CloneTree(original, error);
    if (!tree) {
        Log::Error("cannot clone \"" + original.Name() + "\": " + error);
        return nullptr;
    }
    return BuildRoot(original.GetWorld(), *tree, parent, pose);
}

}  // namespace

SceneObject* Template::Build(World& world, SceneNode* parent, const Pose* pose) const {
    if (ObjectCount() == 0) return nullptr;
    return BuildRoot(world, Tree(), parent, pose);
}

SceneObject* Clone(SceneObject& original, SceneNode* parent) {
    return CloneObject(original, parent, nullptr);
}

SceneObject* Clone(SceneObject& original, const Vec3& position, const Quat& rotation, SceneNode* parent) {
    // The pose lives on this stack frame, and BuildRoot uses the pointer only during the call.
    const Pose pose{position, rotation};
    return CloneObject(original, parent, &pose);
}

}  // namespace engine
