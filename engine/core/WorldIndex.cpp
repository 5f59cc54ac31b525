/*
 * Keeps the lists by tag and by class sorted as entries come and go. Additions and tag changes
 * insert in place, while a death only notes the tag or class concerned, so that RemoveDead sweeps
 * just those lists. ClassesOf caches which classes answer a query and works it out again when
 * listsVersion_ has moved on.
 */
#include "engine/core/WorldIndex.h"

#include <algorithm>

namespace engine {

namespace {

bool SerialBefore(const SceneObject* a, uint64_t serial) {
    return a->Serial() < serial;
}

}  // namespace

void WorldIndex::AddObject(SceneObject& object) {
    Objects& list = byTag_[object.Tag()];
    // A new object is the latest made: it goes last.
    list.push_back(&object);
}

// Call it after the tag has changed: the object's own tag names the new list, and from names the
// old one.
void WorldIndex::Retag(SceneObject& object, const std::string& from) {
    if (auto it = byTag_.find(from); it != byTag_.end()) {
        Objects& old = it->second;
        auto at = std::lower_bound(old.begin(), old.end(), object.Serial(), SerialBefore);
        if (at != old.end() && *at == &object) old.erase(at);
    }
    Objects& list = byTag_[object.Tag()];
    // Inserted by serial, not appended: an object with serial 7 joining 2, 5, 9 lands before 9.
    list.insert(std::lower_bound(list.begin(), list.end(), object.Serial(), SerialBefore), &object);
}

void WorldIndex::AddComponent(Component& component) {
    const uint32_t id = component.typeId_;
    if (id >= byClass_.size()) byClass_.resize(id + 1);
    Components& list = byClass_[id];
    // A class with no listed component was left out of the cached matches, so its first entry must
    // make them stale.
    if (list.empty()) ++listsVersion_;
    // Usually the latest: components are mostly added to the latest object.
    if (list.empty() || Before(*list.back(), component))
        list.push_back(&component);
    else
        list.insert(std::upper_bound(list.begin(), list.end(), &component,
                                     [](const Component* a, const Component* b) { return Before(*a, *b); }),
                    &component);
}

void WorldIndex::ObjectDied(const SceneObject& object) {
    deadTags_.push_back(object.Tag());
    for (const auto& c : object.Components())
        ComponentDied(*c);
}

void WorldIndex::ComponentDied(const Component& component) {
    const uint32_t id = component.typeId_;
    if (id >= classDead_.size()) classDead_.resize(id + 1, false);
    // Lists each class once, however many of its components die.
    if (classDead_[id]) return;
    classDead_[id] = true;
    deadClasses_.push_back(id);
}

void WorldIndex::RemoveDead() {
    std::sort(deadTags_.begin(), deadTags_.end());
    deadTags_.erase(std::unique(deadTags_.begin(), deadTags_.end()), deadTags_.end());
    for (const std::string& tag : deadTags_) {
        auto it = byTag_.find(tag);
        if (it == byTag_.end()) continue;
        // Reads the objects, so it must run before their storage is freed.
        std::erase_if(it->second, [](const SceneObject* o) { return o->IsDestroyed(); });
        if (it->second.empty()) byTag_.erase(it);
    }
    deadTags_.clear();
    for (uint32_t id : deadClasses_) {
        classDead_[id] = false;
        // classDead_ grows separately from byClass_, so a marked id may have no list.
        if (id < byClass_.size())
            std::erase_if(byClass_[id], [](const Component* c) { return c->IsDestroyed(); });
    }
    deadClasses_.clear();
}

void WorldIndex::Clear() {
    byTag_.clear();
    byClass_.clear();
    matches_.clear();
    ++listsVersion_;
    deadTags_.clear();
    deadClasses_.clear();
    classDead_.clear();
}

const WorldIndex::Objects* WorldIndex::Tagged(std::string_view tag) const {
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? nullptr : &it->second;
}

const std::vector<uint32_t>& WorldIndex::ClassesOf(uint32_t wanted,
                                                   bool (*is)(uint32_t, const Component&)) const {
    // A new entry has version 0 while listsVersion_ starts at 1, so it is always worked out on
    // first use. The resize can invalidate references returned by earlier calls.
    if (wanted >= matches_.size()) matches_.resize(wanted + 1);
    Matches& m = matches_[wanted];
    if (m.version == listsVersion_) return m.classes;
    m.version = listsVersion_;
    m.classes.clear();
    for (uint32_t id = 0; id < byClass_.size(); ++id)
        if (!byClass_[id].empty() && is(id, *byClass_[id].front())) m.classes.push_back(id);
    return m.classes;
}

}  // namespace engine
