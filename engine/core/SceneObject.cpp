/*
 * Ties scene objects and components to handles, slot pools and the owning world. Setters change
 * the object's own fields first and then tell the world, which reads the new state back. Counters
 * shared by all objects let remembered activity, component lookups and layer copies be checked for
 * staleness without notifying anyone.
 */
#include "engine/core/SceneObject.h"

#include <unordered_map>

#include "engine/core/SlotPool.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Never destroyed: objects of a world that outlives static destruction still free into them.
SlotPool& ObjectSlots() {
    static SlotPool* pool = new SlotPool(64);
    return *pool;
}
SlotPool& ComponentSlots() {
    static SlotPool* pool = new SlotPool(32);
    return *pool;
}
}  // namespace

void* SceneObject::operator new(size_t size) {
    return ObjectSlots().Allocate(size);
}
void SceneObject::operator delete(void* p, size_t size) {
    ObjectSlots().Free(p, size);
}
void* Component::operator new(size_t size) {
    return ComponentSlots().Allocate(size);
}
void Component::operator delete(void* p, size_t size) {
    ComponentSlots().Free(p, size);
}

SceneObject::SceneObject(World& world, std::string name)
    : node_(*this), world_(&world), name_(std::move(name)) {
    handle_ = HandleRegistry::Register(this);
    ComponentsChanged();
}

SceneObject::~SceneObject() {
    // Members are destroyed after this body, so component handles are already unregistered when
    // the component destructors run.
    for (auto& c : components_)
        HandleRegistry::Unregister(c->handle_);
    HandleRegistry::Unregister(handle_);
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer >= Layers::kCount || layer == layer_) return;
    layer_ = layer;
    ++layerChanges_;
}

bool SceneObject::ActiveInHierarchy() const {
    // Remembered until anything's activity may have changed: a deep object asked every frame
    // does not walk up its parents every time.
    if (activeEpoch_ == activationEpoch_) return activeInHierarchy_;
    // The walk up stops at the first inactive or destroyed object, and each ancestor asked
    // remembers its own answer, so a sibling asked later in the same epoch stops at the shared
    // parent.
    const bool active =
        activeSelf_ && !destroyed_ && (!node_.parent_ || node_.parent_->Object().ActiveInHierarchy());
    activeEpoch_ = activationEpoch_;
    activeInHierarchy_ = active;
    return active;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The epoch must move before the refresh, which asks ActiveInHierarchy down the subtree and
    // would otherwise get the remembered answers.
    ActivationChanged();
    world_->RefreshActivation(*this);
}

void SceneObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    std::string from = std::move(tag_);
    tag_ = std::move(tag);
    world_->index_.Retag(*this, from);
}

bool SceneObject::SurvivesSceneLoad() const {
    const SceneNode* n = &node_;
    while (n->Parent())
        n = n->Parent();
    return n->Object().survivesSceneLoad_;
}

uint32_t ComponentTypes::IdOf(const std::type_info& type) {
    // By address first; type_info objects of one class compare equal even where they differ.
    static std::unordered_map<const std::type_info*, uint32_t> byAddress;
    static std::vector<const std::type_info*> known;
    if (auto it = byAddress.find(&type); it != byAddress.end()) return it->second;
    uint32_t id = 0;
    // Ids are positions in known, handed out from 0 in order of first request. This linear search
    // runs once per type_info address; later requests hit the map.
    while (id < known.size() && *known[id] != type)
        ++id;
    if (id == known.size()) known.push_back(&type);
    byAddress.emplace(&type, id);
    return id;
}

int8_t& ComponentTypes::Relation(uint32_t actual, uint32_t wanted) {
    std::vector<std::vector<int8_t>>& table = relations_;
    if (actual >= table.size()) table.resize(actual + 1);
    std::vector<int8_t>& row = table[actual];
    // Cells not yet written read -1. A later call may grow this row and move its cells, so the
    // returned reference must not be kept.
    if (wanted >= row.size()) row.resize(wanted + 1, -1);
    return row[wanted];
}

Component& SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    c.node_ = &node_;
    c.world_ = world_;
    // The reference gives the dynamic type, not Component.
    c.typeId_ = ComponentTypes::IdOf(typeid(c));
    c.handle_ = HandleRegistry::Register(&c);
    components_.push_back(std::move(component));
    // Everything above must be in place before the world is told, because that call can run Awake
    // and OnEnable at once.
    ComponentsChanged();
    world_->OnComponentAttached(c);
    return c;
}

std::string Component::MessagePrefix() const {
    std::string text = TypeName();
    text += " on \"";
    if (object_) text += object_->Name();
    text += "\": ";
    return text;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A component not yet attached just keeps the flag; Attach leads to a refresh that reads it.
    if (object_) object_->GetWorld().RefreshComponent(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

}  // namespace engine
