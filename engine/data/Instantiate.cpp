// World::Instantiate and World::Clone: objects are built while activation is held, every field
// (references resolved) is set, then the new root comes alive in one go.

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

namespace {

struct Pose {
    bool given = false;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
};

SceneObject* BuildRoot(World& world, const detail::ObjectTree& tree, SceneNode* parent, const Pose& pose) {
    if (tree.roots.size() != 1) return nullptr;
    world.HoldActivation();
    std::vector<SceneObject*> created = detail::BuildObjects(tree, world, parent);
    if (created.empty()) {
        world.ReleaseActivation(nullptr);
        return nullptr;
    }
    SceneObject* root = created[tree.roots[0]];
    if (pose.given) root->Node().SetPositionAndRotation(pose.position, pose.rotation);
    world.ReleaseActivation(root);
    return root;
}

SceneObject* CloneObject(World& world, SceneObject& original, SceneNode* parent, const Pose& pose) {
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
    return BuildRoot(world, *tree, parent, pose);
}

}  // namespace

SceneObject* World::Instantiate(const Template& tmpl, SceneNode* parent) {
    if (tmpl.ObjectCount() == 0) return nullptr;
    return BuildRoot(*this, tmpl.Tree(), parent, {});
}

SceneObject* World::Instantiate(const Template& tmpl, const Vec3& position, const Quat& rotation,
                                SceneNode* parent) {
    if (tmpl.ObjectCount() == 0) return nullptr;
    return BuildRoot(*this, tmpl.Tree(), parent, {true, position, rotation});
}

SceneObject* World::Clone(SceneObject& original, SceneNode* parent) {
    return CloneObject(*this, original, parent, {});
}

SceneObject* World::Clone(SceneObject& original, const Vec3& position, const Quat& rotation,
                          SceneNode* parent) {
    return CloneObject(*this, original, parent, {true, position, rotation});
}

}  // namespace engine
