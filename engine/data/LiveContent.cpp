/*
 * Polls the content folder for changed JSON files and applies them to the running game. Update
 * asks Changed which files have a new stamp, passes each to Resources::Reload and sorts the
 * results into broken files, in-place changes and a pending scene restart. The restart happens
 * once, after the whole batch. broken_ carries faults from one look to the next, and ShowError
 * makes the overlay match it by creating, filling or destroying it.
 */
#include "engine/data/LiveContent.h"

#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Resources.h"
#include "engine/data/Scenes.h"
#include "engine/data/Template.h"
#include "engine/render/TextLabel.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// The message broken into lines the overlay can show whole.
std::string Wrapped(const std::string& text, size_t width) {
    std::string out;
    size_t column = 0;
    for (char c : text) {
        if (c == '\n') column = 0;
        // A line breaks at the first space at or past the width, and the newline replaces that
        // space. A word is not split, so a long path can run past the width.
        if (column >= width && c == ' ') {
            out += '\n';
            column = 0;
            continue;
        }
        out += c;
        ++column;
    }
    return out;
}

// ShowError finds the text through the node names "Panel" and "Message", so renaming either here
// would leave the overlay without its message.
const char* kOverlay = R"({"root": {"name": "LiveContentError", "layer": "UI", "survivesSceneLoad": true,
  "components": [{"type": "Canvas", "fields": {"sortingOrder": 100}}, {"type": "RectNode"}],
  "children": [{"id": "panel", "name": "Panel",
    "components": [
      {"type": "RectNode", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                      "sizeDelta": [0, 420], "anchoredPosition": [0, 0]}},
      {"type": "Image", "fields": {"color": "#000000D0", "raycastTarget": false}}],
    "children": [{"id": "text", "name": "Message",
      "components": [
        {"type": "RectNode", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-60, -40],
                                        "anchoredPosition": [0, 0]}},
        {"type": "TextLabel", "fields": {"text": "", "fontSize": 30, "alignment": "TopLeft",
                                         "color": "#FF6B6B", "raycastTarget": false, "richText": false}}]}]}]}})";

}  // namespace

// The root is copied, so a later Resources::SetRoot does not change the folder watched here.
LiveContent::LiveContent(World& world) : world_(world), root_(Resources::Root()) {}

std::vector<std::string> LiveContent::Changed() {
    std::vector<std::string> changed;
    std::map<std::string, Stamp> now;
    std::error_code ec;
    // The error-code forms keep a folder that is missing or changes during the walk from throwing
    // into the game loop.
    for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->path().extension() != ".json") continue;
        // Size is kept beside the time, so a second save within one tick of the file clock is
        // still noticed if the length differs.
        Stamp stamp{it->last_write_time(fileError), it->file_size(fileError)};
        if (fileError) continue;
        // Makes the path a resource path: "levels/one.json" under the root becomes "levels/one".
        std::string path = it->path().lexically_relative(root_).generic_string();
        path.resize(path.size() - 5);  // without ".json"
        auto seen = seen_.find(path);
        // The first look reports nothing, as every file would be new. Later a new file counts as
        // changed, while a deleted one just drops out of the map.
        if (looked_ && (seen == seen_.end() || seen->second != stamp)) changed.push_back(path);
        now.emplace(std::move(path), stamp);
    }
    seen_ = std::move(now);
    looked_ = true;
    return changed;
}

void LiveContent::Update(double realSeconds, bool now) {
    // The first call gets past this whatever the time, because looked_ is still false.
    if (!now && looked_ && realSeconds - lastLook_ < kInterval) return;
    lastLook_ = realSeconds;
    // Several saved files may each need a restart; the flag merges them into one.
    bool restart = false;
    for (const std::string& path : Changed()) {
        std::string fault;
        switch (Resources::Reload(path, fault)) {
            case Resources::Reloaded::kBroken:
                broken_[path] = fault;
                Log::Warning(Resources::FileName(path) +
                             " was saved but does not load; the game keeps what it had");
                break;
            case Resources::Reloaded::kInPlace:
                broken_.erase(path);
                ++inPlace_;
                Log::Info(Resources::FileName(path) + " reloaded");
                break;
            case Resources::Reloaded::kReloaded:
                broken_.erase(path);
                restart = true;
                Log::Info(Resources::FileName(path) + " reloaded; the scene starts again");
                break;
        }
    }
    // This waits until each changed file has been tried, so the scene is built from the whole
    // batch. A negative index means there is no scene to load again, and only a load that succeeds
    // is counted.
    if (restart) {
        const int scene = world_.ActiveSceneBuildIndex();
        if (scene >= 0 && Scenes::Of(world_).LoadScene(scene)) ++restarts_;
    }
    // The text is rebuilt from broken_ on each look, in path order, so one file's fault stays
    // visible while other files load well.
    error_.clear();
    for (const auto& [path, fault] : broken_)
        error_ += (error_.empty() ? "" : "\n") + fault;
    ShowError();
}

void LiveContent::ShowError() {
    SceneObject* overlay = overlay_.Get();
    if (error_.empty()) {
        if (overlay) world_.Destroy(*overlay);
        overlay_ = nullptr;
        return;
    }
    if (!overlay) {
        // The template is built once and reused for later overlays. If that fails the pointer
        // stays null, and errors then appear only in the log.
        static const std::shared_ptr<Template> kTemplate =
            Template::FromText(kOverlay, "live content overlay");
        if (!kTemplate) return;
        overlay = world_.Instantiate(*kTemplate);
        overlay_ = overlay;
        if (!overlay) return;
    }
    if (SceneNode* panel = overlay->Node().FindChild("Panel"))
        if (SceneNode* text = panel->FindChild("Message"))
            if (auto* label = text->Object().GetComponent<TextLabel>())
                label->SetText("Not loaded, the game keeps what it had:\n" + Wrapped(error_, 50));
}

}  // namespace engine
