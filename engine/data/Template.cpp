/*
 * Holds the loading side of `Template` and its accessors. JSON is wrapped in a shared document,
 * compiled into an object tree and stored in a new template; the accessors then read that tree. A
 * template without a tree answers with empty defaults instead of failing.
 */
#include "engine/data/Template.h"

#include "engine/core/Log.h"
#include "engine/data/DataInternal.h"

namespace engine {

using detail::Json;

// ---- Template ----

Template::Template() = default;
Template::~Template() = default;

std::shared_ptr<Template> Template::FromJson(nlohmann::json json, std::string sourceName) {
    // Shared and const because the compiled tree keeps pointers into this document, so it must
    // neither move nor change.
    auto doc = std::make_shared<const nlohmann::json>(std::move(json));
    if (!doc->is_object() || !doc->contains("root") || doc->size() != 1) {
        Log::Error(sourceName + ": a template is {\"root\": {object}}");
        return nullptr;
    }
    auto tree = detail::CompileObjects(doc, (*doc)["root"], "/root", sourceName, true, nullptr);
    if (!tree) return nullptr;
    auto t = std::make_shared<Template>();
    // Cut only after compiling, so messages name the full file: "Templates/PoliceCar.json" loses
    // its last five characters and becomes "Templates/PoliceCar".
    if (sourceName.ends_with(".json")) sourceName.resize(sourceName.size() - 5);
    TemplateAccess::Fill(*t, std::move(sourceName), std::move(tree));
    return t;
}

std::shared_ptr<Template> Template::FromText(std::string_view text, std::string sourceName) {
    return detail::FromParsedText<Template>(text, std::move(sourceName));
}

bool Template::ToJson(SceneObject& root, nlohmann::json& out) {
    std::string error;
    // `out` is assigned only on success, so a failed write leaves the caller's JSON as it was.
    if (detail::WriteObjectTree(root, out, error)) return true;
    Log::Error("cannot write \"" + root.Name() + "\": " + error);
    return false;
}

namespace {
const detail::ObjectSpec& RootSpec(const std::shared_ptr<const detail::ObjectTree>& tree) {
    // Static because `RootName` returns a reference into it.
    static const detail::ObjectSpec kNone{};
    return tree && !tree->roots.empty() ? tree->objects[tree->roots[0]] : kNone;
}
}  // namespace

const detail::ObjectTree& Template::Tree() const {
    return detail::TreeOrEmpty(tree_);
}

const std::string& Template::RootName() const {
    return RootSpec(tree_).name;
}
size_t Template::ObjectCount() const {
    return tree_ ? tree_->objects.size() : 0;
}
Vec3 Template::RootPosition() const {
    return RootSpec(tree_).position;
}
Quat Template::RootRotation() const {
    return RootSpec(tree_).rotation;
}
Vec3 Template::RootScale() const {
    return RootSpec(tree_).scale;
}
const nlohmann::json& Template::Json() const {
    return tree_ && tree_->document ? *tree_->document : detail::EmptyObject();
}

}  // namespace engine
