#pragma once
// A parsed, validated object tree that can be instantiated (World::Instantiate, ObjectPool),
// the parsed form of a scene file, and copies of live objects (Clone). Templates and scenes
// come from Resources / Scenes or from inline JSON.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/core/Blueprint.h"
#include "engine/core/Types.h"

namespace engine {

class SceneNode;
class SceneObject;

namespace detail {
struct ObjectTree;
}

class Template final : public Blueprint {
  public:
    static constexpr const char* kTypeName = "Template";

    // {"root": {object}}. Null (after a logged message naming `sourceName`) when broken.
    static std::shared_ptr<Template> FromJson(nlohmann::json json, std::string sourceName);
    static std::shared_ptr<Template> FromText(std::string_view text, std::string sourceName);
    // Writes a live object and its children in template form, every field through its list.
    // References must stay inside the subtree. False (after a logged message) otherwise.
    static bool ToJson(SceneObject& root, nlohmann::json& out);

    // The resource path ("Templates/PoliceCar"); for inline templates the source name.
    const std::string& Path() const { return path_; }
    const std::string& RootName() const;
    size_t ObjectCount() const;  // 0 for an empty template
    // The root's authored local pose.
    Vec3 RootPosition() const;
    Quat RootRotation() const;
    Vec3 RootScale() const;
    // The validated source document.
    const nlohmann::json& Json() const;

    const detail::ObjectTree& Tree() const;

    // Objects are built while activation is held, every field (references resolved) is set,
    // then the new root comes alive in one go. Null for an empty template.
    SceneObject* Build(World& world, SceneNode* parent, const Pose* pose) const override;

    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    Template();  // empty until filled by the loader
    ~Template() override;

  private:
    friend class Resources;
    friend struct TemplateAccess;
    std::string path_;
    std::shared_ptr<const detail::ObjectTree> tree_;
};

// A scene file: {"name": "...", "objects": [...], "settings": {...}}.
class SceneData {
  public:
    static std::shared_ptr<SceneData> FromJson(nlohmann::json json, std::string sourceName);
    static std::shared_ptr<SceneData> FromText(std::string_view text, std::string sourceName);

    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }
    size_t ObjectCount() const;
    // The "settings" object (empty object when absent).
    const nlohmann::json& Settings() const;
    const detail::ObjectTree& Tree() const;

    SceneData();
    ~SceneData();

  private:
    friend struct TemplateAccess;
    std::string name_;
    std::string path_;
    std::shared_ptr<const detail::ObjectTree> tree_;
};

// A copy of a live object and its children in the original's world, every field copied through
// its list: references inside the subtree point into the copy, others stay, assets are shared.
// Null (after a logged message) when the original is destroyed or cannot be copied.
SceneObject* Clone(SceneObject& original, SceneNode* parent = nullptr);
SceneObject* Clone(SceneObject& original, const Vec3& position, const Quat& rotation,
                   SceneNode* parent = nullptr);

}  // namespace engine
