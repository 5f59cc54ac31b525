/*
 * Turns a scene document into a SceneData. FromJson checks the top-level keys, the name and the
 * settings, registers the scene's layer names, and then has the object list compiled into a tree.
 * The first fault found in these checks is logged with its place in the JSON and gives null. The
 * finished scene keeps its document through the tree, and the accessors fall back to empty values
 * when there is no tree.
 */
#include <charconv>
#include <string>

#include "engine/core/Log.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

using detail::Json;

// ---- SceneData ----

SceneData::SceneData() = default;
SceneData::~SceneData() = default;

namespace {

// Only checks and applies nothing, so FromJson can convert the values afterwards without testing
// them again.
bool CheckSettings(const Json& s, const std::string& file) {
    auto fail = [&](const std::string& ptr, const std::string& why) {
        Log::Error(detail::Message(file, ptr, why));
        return false;
    };
    if (!s.is_object()) return fail("/settings", "expected an object, got " + detail::KindOf(s));
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string ptr = "/settings/" + detail::EscapePointer(it.key());
        const Json& v = *it;
        if (it.key() == "layers") {
            if (!v.is_object())
                return fail(ptr, "expected an object {\"8\": \"Name\"}, got " + detail::KindOf(v));
            for (auto l = v.begin(); l != v.end(); ++l) {
                int index = -1;
                const std::string& k = l.key();
                auto [p, ec] = std::from_chars(k.data(), k.data() + k.size(), index);
                // The whole key must be a number: "8x" parses as 8 but p stops at the x, and an
                // empty key gives an error code. FromJson relies on this when it passes the same
                // keys to stoi.
                if (ec != std::errc() || p != k.data() + k.size() || index < 0 || index >= Layers::kCount)
                    return fail(ptr + "/" + detail::EscapePointer(k), "layer numbers are 0 to 31");
                if (!l->is_string())
                    return fail(ptr + "/" + k, "expected a layer name, got " + detail::KindOf(*l));
            }
        } else if (it.key() == "gravity") {
            // The size is tested before the elements, because indexing past the end of a const
            // array is undefined.
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                return fail(ptr, "expected an array of 3 numbers");
        } else if (it.key() == "fixedDeltaTime") {
            // The kind is tested first, since get<double> throws on a string. Zero is refused
            // along with negative values.
            if (!v.is_number() || v.get<double>() <= 0)
                return fail(ptr, "expected a positive number of seconds");
        } else if (it.key() == "qualityLevels") {
            if (!v.is_array() || v.empty()) return fail(ptr, "expected a list of quality level names");
            for (size_t i = 0; i < v.size(); ++i)
                if (!v[i].is_string() || v[i].get<std::string>().empty())
                    return fail(ptr + "/" + std::to_string(i), "expected a quality level name");
        } else {
            // Unknown keys are errors, so a misspelt setting is reported and not silently ignored.
            return fail(ptr, "unknown setting (known: layers, gravity, fixedDeltaTime, qualityLevels)");
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<SceneData> SceneData::FromJson(nlohmann::json json, std::string sourceName) {
    // Shared and const, since the settings pointer and the compiled tree refer to it after this
    // point.
    auto doc = std::make_shared<const nlohmann::json>(std::move(json));
    if (!doc->is_object()) {
        Log::Error(sourceName + ": a scene is {\"name\": ..., \"objects\": [...]}, not " +
                   detail::KindOf(*doc));
        return nullptr;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "name" && it.key() != "objects" && it.key() != "settings") {
            // Appended: g++ 12 misreports "/" + key (-Wrestrict).
            std::string pointer = "/";
            pointer += detail::EscapePointer(it.key());
            Log::Error(detail::Message(sourceName, pointer,
                                       "unknown key in a scene (it has name, objects and settings)"));
            return nullptr;
        }
    // The default name is the last part of the source name without its suffix:
    // "Levels/Level_3.json" gives "Level_3". A "name" in the document replaces it.
    std::string name = sourceName;
    if (name.ends_with(".json")) name.resize(name.size() - 5);
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    if (auto it = doc->find("name"); it != doc->end()) {
        if (!it->is_string()) {
            Log::Error(detail::Message(sourceName, "/name", "expected a string, got " + detail::KindOf(*it)));
            return nullptr;
        }
        name = it->get<std::string>();
    }
    // Points into doc, and stays null when the scene has no settings.
    const Json* settings = nullptr;
    if (auto it = doc->find("settings"); it != doc->end()) {
        // Must come before the layer names are set: it guarantees that each key is a number in
        // range and each value a string, so neither conversion below can throw.
        if (!CheckSettings(*it, sourceName)) return nullptr;
        settings = &*it;
        // Templates the scene instances are checked against the layer names it gives.
        if (auto layers = it->find("layers"); layers != it->end())
            for (auto l = layers->begin(); l != layers->end(); ++l)
                Layers::SetName(std::stoi(l.key()), l->get<std::string>());
    }
    // A scene without "objects" is valid and compiles as an empty list.
    static const Json kNoObjects = Json::array();
    const Json& objects = doc->contains("objects") ? (*doc)["objects"] : kNoObjects;
    auto tree = detail::CompileObjects(doc, objects, "/objects", sourceName, false, settings);
    if (!tree) return nullptr;
    auto s = std::make_shared<SceneData>();
    // Stripped only now, so that the messages above name the file with its suffix while the scene
    // keeps the resource path form.
    if (sourceName.ends_with(".json")) sourceName.resize(sourceName.size() - 5);
    // Moves out name, sourceName and tree, so nothing after this may use them.
    TemplateAccess::Fill(*s, std::move(name), std::move(sourceName), std::move(tree));
    return s;
}

std::shared_ptr<SceneData> SceneData::FromText(std::string_view text, std::string sourceName) {
    return detail::FromParsedText<SceneData>(text, std::move(sourceName));
}

// A SceneData that was never filled has no tree and gives an empty one here, so callers need no
// null test.
const detail::ObjectTree& SceneData::Tree() const {
    return detail::TreeOrEmpty(tree_);
}

size_t SceneData::ObjectCount() const {
    return tree_ ? tree_->objects.size() : 0;
}

const nlohmann::json& SceneData::Settings() const {
    // Each link is tested before the next is followed. The reference returned points into the
    // document, so it must not be used after the scene's tree is gone.
    if (tree_ && tree_->document && tree_->document->contains("settings"))
        return (*tree_->document)["settings"];
    return detail::EmptyObject();
}

}  // namespace engine
