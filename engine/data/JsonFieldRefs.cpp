// Reading the fields that name something outside the value: references to objects and
// components (through nested template instances), named calls on them, and assets.

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/data/DataInternal.h"
#include "engine/data/JsonFieldVisitor.h"
#include "engine/data/Template.h"

namespace engine {

using detail::Json;

// Both outputs are cleared first, so a null reference succeeds with both empty, and a false return
// has always reported a fault before it. While content is only checked, s.objects is null: the
// target is still looked up and tested, but obj and comp stay null and just lastRef tells what was
// found.
bool JsonFieldVisitor::ReadRef(bool wantsComponent, bool (*accepts)(const Component*), const char* typeName,
                               SceneObject*& obj, Component*& comp) {
    detail::ReadState& s = *read_;
    obj = nullptr;
    comp = nullptr;
    // Cleared before anything can return, so CheckCallName does not judge a call by the component
    // of an earlier reference.
    s.lastRef = nullptr;
    const Json& j = *s.nodes.back();
    if (j.is_null()) return true;
    if (!j.is_object()) {
        Fail("expected a reference {\"ref\": \"id\"} or null, got " + detail::KindOf(j));
        return false;
    }
    const bool clone = s.tree && s.tree->cloneData;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "ref" && it.key() != "component" && !(clone && it.key() == "handle")) {
            Fail("a reference has no key \"" + it.key() + "\" (it takes \"ref\" and \"component\")");
            return false;
        }
    if (clone && j.contains("handle")) {
        // A target outside the cloned objects: the same live target, if it still exists.
        const Json& h = j["handle"];
        // The handle is a pair of numbers in an array, taken without checks because only clone
        // trees reach this line.
        Handle handle{h[0].get<uint32_t>(), h[1].get<uint32_t>()};
        void* p = HandleRegistry::Resolve(handle);
        // A target destroyed in the meantime leaves the reference null, which counts as success.
        if (!p) return true;
        if (wantsComponent) {
            comp = static_cast<Component*>(p);
            obj = &comp->Object();
        } else {
            obj = static_cast<SceneObject*>(p);
        }
        return true;
    }
    auto ref = j.find("ref");
    if (ref == j.end() || !ref->is_string()) {
        Fail("a reference needs \"ref\": \"objectId\"");
        return false;
    }
    if (!s.tree) {
        Fail("references to objects are only possible inside scene and template files");
        return false;
    }
    // Resolve "id" or "instanceId/innerId" through nested template instances.
    const std::string id = ref->get<std::string>();
    // Starts in the scope of the file the value was written in. For "car/wheel", "car" is looked
    // up in nested and gives the instance's scope, then "wheel", the last part, is looked up in
    // that scope's ids and gives the object's index. A part that is not found leaves index at -1.
    int scope = s.scope;
    int index = -1;
    size_t start = 0;
    while (true) {
        const size_t slash = id.find('/', start);
        const std::string part =
            id.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const detail::Scope& sc = s.tree->scopes[scope];
        if (slash == std::string::npos) {
            auto it = sc.ids.find(part);
            if (it != sc.ids.end()) index = it->second;
            break;
        }
        auto it = sc.nested.find(part);
        if (it == sc.nested.end()) break;
        scope = it->second;
        start = slash + 1;
    }
    if (index < 0) {
        Fail("dangling reference: no object with id \"" + id + "\" in this file");
        return false;
    }
    const auto& components = (*s.components)[index];
    auto compKey = j.find("component");
    if (!wantsComponent) {
        if (compKey != j.end()) {
            Fail("\"component\" given for a reference to an object or node");
            return false;
        }
        if (s.objects) obj = (*s.objects)[index];
        return true;
    }
    Component* found = nullptr;
    if (compKey != j.end()) {
        std::string type;
        size_t nth = 0;
        if (!compKey->is_string() || !detail::SplitTypeKey(compKey->get<std::string>(), type, nth)) {
            Fail("\"component\" must be a type name such as \"Vellicor::GameManager\"");
            return false;
        }
        // nth counts down only on a matching type name, as the && stops before it otherwise: for
        // "Type#1" the first match compares 1 and leaves 0, the second compares 0 and is taken.
        for (Component* c : components)
            if (type == c->TypeName() && nth-- == 0) {
                found = c;
                break;
            }
        if (!found) {
            Fail("dangling reference: object \"" + id + "\" has no component " + compKey->get<std::string>());
            return false;
        }
        if (!accepts(found)) {
            Fail("component " + type + " on \"" + id + "\" is not a " + typeName);
            return false;
        }
    } else {
        // The first accepted component in order wins, so picking a later one takes the "component"
        // key.
        for (Component* c : components)
            if (accepts(c)) {
                found = c;
                break;
            }
        if (!found) {
            Fail("dangling reference: object \"" + id + "\" has no component of type " + typeName);
            return false;
        }
    }
    s.lastRef = found;
    if (s.objects) {
        obj = (*s.objects)[index];
        comp = found;
    }
    return true;
}

void JsonFieldVisitor::CheckCallName(const std::string& call) {
    // Only while checking content: a name registered after construction would be refused here,
    // and at run time an unknown name is a warning when the call runs.
    if (!read_ || !detail::CheckingContent()) return;
    // A null reference and a target that is no Behaviour both give null here and pass without a
    // fault.
    const auto* target = dynamic_cast<const Behaviour*>(read_->lastRef);
    if (!target || target->HasNamedCall(call)) return;
    // On the path only while Fail runs, so the message points at the "call" entry; left there, it
    // would end up in the location of later faults.
    read_->path.push_back({"call", 0});
    std::string known;
    for (const std::string& n : target->NamedCalls()) {
        if (!known.empty()) known += ", ";
        known += n;
    }
    Fail(std::string(target->TypeName()) + " has no named call \"" + call + "\"" +
         (known.empty() ? std::string(" (it has none)") : " (it has: " + known + ")"));
    read_->path.pop_back();
}

bool JsonFieldVisitor::ReadAsset(const AssetType& type, std::shared_ptr<void>& shared) {
    detail::ReadState& s = *read_;
    shared.reset();
    const Json& j = *s.nodes.back();
    if (j.is_null()) return true;
    const bool clone = s.tree && s.tree->cloneData;
    // Clones refer to assets by position: {"assetSlot": 2} takes the third entry of cloneAssets,
    // so original and copy share one asset.
    if (clone && j.is_object() && j.contains("assetSlot")) {
        shared = s.tree->cloneAssets[j["assetSlot"].get<size_t>()];
        return true;
    }
    // The order of the tests matters: the const lookup j["asset"] needs an object that has the
    // key. The size test refuses any extra key.
    if (!j.is_object() || j.size() != 1 || !j.contains("asset") || !j["asset"].is_string()) {
        Fail("expected an asset {\"asset\": \"Path/Name\"} or null, got " +
             (j.is_object() ? std::string("another object") : detail::KindOf(j)));
        return false;
    }
    const std::string path = j["asset"].get<std::string>();
    std::string fault;
    if (!Resources::CheckPath(path, fault)) {
        Fail("asset path refused: " + fault);
        return false;
    }
    if (type.isTemplate) {
        shared = Resources::LoadTemplate(path);
    } else if (std::shared_ptr<DataAsset> asset = Resources::LoadDataAsset(path, type.name, type.accepts)) {
        // Taken before the move empties asset. The result shares ownership of the DataAsset but
        // points at what fromDataAsset returns, so the asset lives at least as long as the field
        // holds it.
        DataAsset* raw = asset.get();
        shared = std::shared_ptr<void>(std::move(asset), type.fromDataAsset(raw));
    }
    if (!shared) {
        Fail("asset \"" + path + "\" is missing or broken (" + type.name + ")");
        return false;
    }
    return true;
}

}  // namespace engine
