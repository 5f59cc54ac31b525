#pragma once
// Shared by the loader's translation units; not part of the public data API.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/JsonFieldVisitor.h"
#include "engine/data/Resources.h"
#include "engine/data/Template.h"

namespace engine::detail {

using Json = nlohmann::json;

// Where a component's fields come from: its own entry, then overrides on top (later wins per
// key). Each source resolves references in the scope of the file it was written in.
struct FieldSource {
    const Json* fields = nullptr;
    int scope = 0;
    std::shared_ptr<const std::string> file;
    std::string pointer;
};

struct ComponentSpec {
    std::string type;
    ComponentRegistry::Factory factory = nullptr;
    bool enabled = true;
    std::vector<FieldSource> sources;
};

struct ObjectSpec {
    int parent = -1;
    std::string name;
    std::string tag = "Untagged";
    int layer = -1;  // none given: the parent's (Default for a root without a parent)
    bool active = true;
    bool survives = false;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    std::vector<ComponentSpec> components;
};

// The ids of one file (or one template instance): id -> object, id -> the instance's scope.
struct Scope {
    std::unordered_map<std::string, int> ids;
    std::unordered_map<std::string, int> nested;
};

struct ObjectTree {
    std::vector<ObjectSpec> objects;  // parents before children, in creation order
    std::vector<Scope> scopes;        // scope 0 is the file itself
    std::vector<int> roots;
    std::vector<std::shared_ptr<const void>> keepAlive;  // documents and nested templates
    std::shared_ptr<const Json> document;
    // How deep objects nest, counting through templates (0: roots only), and the template
    // instance the deepest one lies in (null: in the file itself); names the chain when a file
    // using this one nests too deep.
    int depth = 0;
    std::shared_ptr<const Template> deepVia;
    // Objects compiled for it, counting each template it instances by its own cost (see
    // limits::kMaxObjectsPerLoad).
    size_t cost = 0;
    // Clones carry live references and shared assets that have no text form.
    bool cloneData = false;
    std::vector<std::shared_ptr<void>> cloneAssets;
};

struct PathSegment {
    const char* name = nullptr;  // null: an array index
    size_t index = 0;
};

struct ReadLevel {
    const FieldSource* sources = nullptr;
    size_t count = 0;
    const Json* single = nullptr;  // nested struct: one object, inheriting the location
    std::vector<uint32_t> hits;
    std::vector<const char*> names;  // every field the list visited
    size_t depth = 0;                // path segments when the level began
};

struct ReadState {
    // Reference resolution: null tree forbids references (data assets).
    const ObjectTree* tree = nullptr;
    const std::vector<SceneObject*>* objects = nullptr;  // null while only checking
    const std::vector<std::vector<Component*>>* components = nullptr;

    std::vector<ReadLevel> levels;
    std::vector<const Json*> nodes;
    std::vector<PathSegment> path;
    int scope = 0;
    const std::string* file = nullptr;
    const std::string* base = nullptr;
    bool failed = false;
    std::string error;
    // Checking content: each fault is logged where it is found and reading goes on.
    int faults = 0;
    const Component* lastRef = nullptr;  // the component the last reference named
};

struct WriteState {
    std::vector<Json*> nodes;
    std::vector<PathSegment> path;
    // Objects being written, by the id they get; references to others are faults unless cloning.
    const std::unordered_map<const SceneObject*, std::string>* ids = nullptr;
    bool cloneData = false;
    std::vector<std::shared_ptr<void>>* cloneAssets = nullptr;
    // Set: only this one of the list's own fields is written (an edit written back).
    const char* onlyField = nullptr;
    bool failed = false;
    std::string error;
};

// Checking content (Resources::SetCheckMode): loaders log every fault where they find it and
// go on, so one pass names them all; the asset is refused all the same.
bool CheckingContent();

std::string JoinPointer(const std::string& base, const std::vector<PathSegment>& path);
std::string EscapePointer(std::string_view key);
std::string Message(const std::string& file, const std::string& pointer, std::string_view fault);
std::string KindOf(const Json& j);
// "Linear, InQuad, ...": the names an enum field takes, for messages.
std::string NameChoices(EnumNameList names);

// Reads fields of something with a field list from the given sources.
template <class Target>
bool ReadFields(ReadState& state, const std::vector<FieldSource>& sources, Target& target) {
    JsonFieldVisitor v(state);
    state.levels.push_back(
        {sources.data(), sources.size(), nullptr, std::vector<uint32_t>(sources.size(), 0), {}, 0});
    state.path.clear();
    state.nodes.clear();
    target.Fields(v);
    v.LeaveStruct();
    return !state.failed && state.faults == 0;
}

// Parses JSON text; on failure `fault` holds "line L, column C: reason".
bool ParseJson(std::string_view text, Json& out, std::string& fault);

// Parses the text, reporting malformed JSON against the source, then builds T from it.
template <class T>
std::shared_ptr<T> FromParsedText(std::string_view text, std::string sourceName) {
    Json j;
    std::string fault;
    if (!ParseJson(text, j, fault)) {
        Log::Error(sourceName + ": " + fault);
        return nullptr;
    }
    return T::FromJson(std::move(j), std::move(sourceName));
}

inline const Json& EmptyObject() {
    static const Json kEmpty = Json::object();
    return kEmpty;
}

inline const ObjectTree& TreeOrEmpty(const std::shared_ptr<const ObjectTree>& tree) {
    static const ObjectTree kEmpty{};
    return tree ? *tree : kEmpty;
}

// A component key, "Type" or "Type#N": the N-th component (from 0) of that type name.
bool SplitTypeKey(const std::string& key, std::string& type, size_t& nth);

// Compiles an object list (scene) or a single root object (template) and checks every field,
// reference and asset in it. Null after a logged message.
std::shared_ptr<ObjectTree> CompileObjects(std::shared_ptr<const Json> document, const Json& objects,
                                           const std::string& pointer, const std::string& file,
                                           bool singleRoot, const Json* settings);

// Builds the tree's objects under `parent` while the caller holds activation. Returns the
// objects by spec index; empty after a logged message (partial objects destroyed).
std::vector<SceneObject*> BuildObjects(const ObjectTree& tree, World& world, SceneNode* parent);

// Writes a live subtree in template form ({"root": {...}}).
bool WriteObjectTree(SceneObject& root, Json& out, std::string& error);
// The tree of a live subtree for cloning: its fields written through their lists, references
// inside it by id and outside it by handle, assets shared.
std::shared_ptr<ObjectTree> CloneTree(SceneObject& root, std::string& error);
// Clone by the field-copying path (Clone.cpp), and the same copy made by writing the subtree
// as data and reading it back: slower, kept as the reference the copying path is checked against.
SceneObject* CopyObjects(SceneObject& original, SceneNode* parent, const Pose* pose);
SceneObject* CloneThroughJson(SceneObject& original, SceneNode* parent, const Pose* pose);

// Loading state shared with Resources: the templates being compiled (cycle detection).
bool IsTemplateLoading(std::string_view path);
// The files loading now, outermost first, and `last` after them: "A" -> "B" -> "last", with
// the middle of a long chain cut short.
std::string LoadingChain(std::string_view last = {});
// "A" -> "B" -> ... for a chain of paths, its middle cut short when long.
std::string ShowChain(const std::vector<std::string>& paths);
std::shared_ptr<Template> LoadTemplateForInstance(std::string_view path, std::string& fault);

struct TemplateAccessHelpers;

}  // namespace engine::detail

namespace engine {
struct TemplateAccess {
    static void Fill(Template& t, std::string path, std::shared_ptr<const detail::ObjectTree> tree) {
        t.path_ = std::move(path);
        t.tree_ = std::move(tree);
    }
    static void Fill(SceneData& s, std::string name, std::string path,
                     std::shared_ptr<const detail::ObjectTree> tree) {
        s.name_ = std::move(name);
        s.path_ = std::move(path);
        s.tree_ = std::move(tree);
    }
};
}  // namespace engine
