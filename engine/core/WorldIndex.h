#pragma once
// The world's objects by tag and its components by class, each list in the order a walk of the
// world would meet them (objects in creation order, an object's components in their order), so
// finding by tag or by type reads only what matches. Destroyed entries stay listed, marked, until
// the world removes its dead entries; lookups skip them as a walk would.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

class WorldIndex {
  public:
    using Objects = std::vector<SceneObject*>;
    using Components = std::vector<Component*>;

    void AddObject(SceneObject& object);
    void Retag(SceneObject& object, const std::string& from);
    void AddComponent(Component& component);
    // Marks what a destroyed object or component is listed under for RemoveDead.
    void ObjectDied(const SceneObject& object);
    void ComponentDied(const Component& component);
    // Drops destroyed entries from the lists marked since the last call.
    void RemoveDead();
    void Clear();

    // Objects with the tag, destroyed or inactive ones included; null when there is none.
    const Objects* Tagged(std::string_view tag) const;

    // Visits, in walk order, every listed component whose class `is` accepts (is(classId, sample)),
    // until `visit` returns false.
    template <class Visit>
    void ForEachComponent(uint32_t wanted, bool (*is)(uint32_t, const Component&), Visit&& visit) const {
        const std::vector<uint32_t>& classes = ClassesOf(wanted, is);
        if (classes.size() == 1) {
            for (Component* c : byClass_[classes[0]])
                if (!visit(c)) return;
            return;
        }
        // Several classes (a base class asked for): their lists merged in walk order.
        std::vector<std::pair<const Components*, size_t>> cursors;
        for (uint32_t id : classes)
            if (!byClass_[id].empty()) cursors.push_back({&byClass_[id], 0});
        if (cursors.size() > kMergeLimit) {
            // Many classes (Behaviour, say): sorting beats picking the least of each list each time.
            Components all;
            for (const auto& cursor : cursors)
                all.insert(all.end(), cursor.first->begin(), cursor.first->end());
            std::sort(all.begin(), all.end(),
                      [](const Component* a, const Component* b) { return Before(*a, *b); });
            for (Component* c : all)
                if (!visit(c)) return;
            return;
        }
        while (true) {
            std::pair<const Components*, size_t>* next = nullptr;
            for (auto& cursor : cursors)
                if (cursor.second < cursor.first->size() &&
                    (!next || Before(*(*cursor.first)[cursor.second], *(*next->first)[next->second])))
                    next = &cursor;
            if (!next) return;
            if (!visit((*next->first)[next->second++])) return;
        }
    }

  private:
    static constexpr size_t kMergeLimit = 4;
    static bool Before(const Component& a, const Component& b) {
        const uint64_t sa = a.object_->serial_, sb = b.object_->serial_;
        return sa != sb ? sa < sb : a.sequence_ < b.sequence_;
    }
    // The classes with listed components that are the wanted one.
    const std::vector<uint32_t>& ClassesOf(uint32_t wanted, bool (*is)(uint32_t, const Component&)) const;

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Objects, StringHash, std::equal_to<>> byTag_;
    std::vector<Components> byClass_;  // by ComponentTypes number
    struct Matches {
        uint64_t version = 0;  // listsVersion_ when worked out
        std::vector<uint32_t> classes;
    };
    mutable std::vector<Matches> matches_;  // by the wanted class's number
    // Bumped whenever a class's list gains its first entry: the matches are then worked out again
    // (only a listed component can tell, by its class, whether it is the one wanted).
    uint64_t listsVersion_ = 1;
    std::vector<std::string> deadTags_;
    std::vector<uint32_t> deadClasses_;
    std::vector<bool> classDead_;
};

}  // namespace engine
