#include "engine/core/SceneObject.h"

#include "engine/core/World.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name)
    : world_(&world), node_(*this), name_(std::move(name)) {
    handle_ = HandleRegistry::Register(this);
}

SceneObject::~SceneObject() {
    for (auto& c : components_)
        HandleRegistry::Unregister(c->handle_);
    HandleRegistry::Unregister(handle_);
}

void SceneObject::SetLayer(int layer) {
    if (layer >= 0 && layer < Layers::kCount) layer_ = layer;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneNode* n = &node_; n; n = n->Parent())
        if (!n->Object().activeSelf_ || n->Object().destroyed_) return false;
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    world_->RefreshActivation(*this);
}

bool SceneObject::SurvivesSceneLoad() const {
    const SceneNode* n = &node_;
    while (n->Parent())
        n = n->Parent();
    return n->Object().survivesSceneLoad_;
}

Component& SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    c.handle_ = HandleRegistry::Register(&c);
    components_.push_back(std::move(component));
    world_->OnComponentAttached(c);
    return c;
}

SceneNode& Component::Node() const {
    return object_->Node();
}
World& Component::GetWorld() const {
    return object_->GetWorld();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (object_) object_->GetWorld().RefreshComponent(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

}  // namespace engine
