/*
 * Finds faults in content by loading it through the engine's own loaders, running it for a frame
 * in a throwaway world, and counting what the engine logs as warnings and errors. RunCheck sets up
 * the process-wide state, turns the paths into resource keys and gives them one by one to
 * CheckFile, which picks a check by the shape of the JSON. The checks report by writing to the
 * shared log, and Checker::Collect prints and empties it. A Collect therefore has to follow each
 * stage closely, or its messages come out under the next stage's name.
 */
#include "app/Check.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/Run.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/core/GameManager.h"
#include "game/core/LevelData.h"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kGameSceneIndex = 0;  // the scene whose game manager places the levels

// Turns the engine's log into the printed report and keeps the count that decides the exit status.
class Checker {
  public:
    // Every warning and error logged since the last call, each printed once; messages of a
    // build (not of reading a file) are prefixed with the file being built.
    void Collect(const std::string& during = {}) {
        for (const engine::LogLine& line : engine::Log::Lines()) {
            // Info lines are dropped unprinted and do not count as problems.
            if (line.level == engine::LogLevel::Info) continue;
            std::string text = during.empty() ? line.text : during + ": " + line.text;
            // The prefix is part of what is compared, so a message seen while reading a file and
            // seen again while building it counts as two problems, while the same line logged
            // twice in one stage counts once.
            if (!seen_.insert(text).second) continue;
            std::printf("%s: %s\n", line.level == engine::LogLevel::Error ? "error" : "warning",
                        text.c_str());
            ++problems_;
        }
        // Without this the next Collect would meet the old lines again and, under another prefix,
        // count them as new.
        engine::Log::Clear();
    }

    // Goes through the log instead of printing, so it shares the duplicate test and the count.
    // Lines still waiting in the log come out with it, without a prefix.
    void Problem(const std::string& text) {
        engine::Log::Error(text);
        Collect();
    }

    int Problems() const { return problems_; }

  private:
    std::set<std::string> seen_;
    int problems_ = 0;
};

// "Levels/Level_12" -> 12; 0 for anything else.
int LevelNumber(const std::string& key) {
    constexpr std::string_view kPrefix = "Levels/Level_";
    if (!key.starts_with(kPrefix)) return 0;
    const char* first = key.data() + kPrefix.size();
    const char* last = key.data() + key.size();
    int n = 0;
    auto [p, ec] = std::from_chars(first, last, n);
    // The whole rest of the key must be a positive number: "Level_12b" stops before the end,
    // "Level_" has no digits, "Level_-3" parses but is not above 0, and a number too big for int
    // sets ec. Leading zeros pass, so "Level_012" is 12.
    return ec == std::errc() && p == last && first != last && n > 0 ? n : 0;
}

// Compares whole path components, so /data/content2 is not inside /data/content. Both paths must
// be canonical already, since ".." and links are not resolved here. The root counts as inside
// itself.
bool Inside(const fs::path& root, const fs::path& file) {
    auto r = root.begin();
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *r != *f) return false;
    return true;
}

// The resource key of a file under the root: "Levels/Level_3" for <root>/Levels/Level_3.json.
std::string KeyOf(const fs::path& root, const fs::path& file) {
    // The generic form has forward slashes on every platform, as keys need to match prefixes such
    // as "Levels/Level_".
    std::string key = fs::relative(file, root).generic_string();
    if (key.ends_with(".json")) key.resize(key.size() - 5);
    return key;
}

// The content files named (or all of them), as resource keys in a stable order.
std::vector<std::string> Files(const std::vector<std::string>& paths, Checker& checker) {
    std::error_code ec;
    const fs::path root = fs::canonical(engine::Resources::Root(), ec);
    if (ec) {
        checker.Problem("content folder " + engine::Resources::Root().string() + " does not exist");
        return {};
    }
    // A set, so a file named twice, or named along with its folder, is checked once, and the keys
    // come out sorted.
    std::set<std::string> keys;
    auto addTree = [&](const fs::path& dir) {
        // The error_code forms make a failure to open or advance the walk end the loop instead of
        // throwing.
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".json")
                keys.insert(KeyOf(root, fs::canonical(it->path(), ec)));
    };
    if (paths.empty()) addTree(root);
    for (const std::string& p : paths) {
        // The disk is tried first, relative to the working directory; a name that is not there is
        // then looked up as a resource.
        if (fs::exists(p, ec)) {
            const fs::path file = fs::canonical(p, ec);
            // Tested on the canonical path, so a link or ".." that leads out of the content folder
            // is refused.
            if (!Inside(root, file)) {
                checker.Problem(p + ": not inside the content folder " + root.string() +
                                " (give --content to check another folder)");
            } else if (fs::is_directory(file, ec)) {
                addTree(file);
            } else if (file.extension() != ".json") {
                checker.Problem(p + ": not a content file (they end in .json)");
            } else {
                keys.insert(KeyOf(root, file));
            }
            continue;
        }
        // Not a file here: a resource path ("Levels/Level_3").
        fs::path file;
        std::string fault;
        if (engine::Resources::ResolvePath(p, file, fault)) {
            keys.insert(KeyOf(root, file));
        } else {
            checker.Problem(p + ": no such file or folder, nor a resource (" + fault + ")");
        }
    }
    return {keys.begin(), keys.end()};
}

// Builds a template by itself for a frame.
void BuildTemplate(const engine::Template& tmpl, const std::string& file, Checker& checker) {
    // A world of its own, so objects of one template cannot meet those of another.
    engine::World world;
    world.Instantiate(tmpl);
    world.Step(kFrame);
    checker.Collect(file + " (built for a frame)");
}

// Plays a level the way the game does: the game scene places it; one frame, no input.
void PlayLevel(int number, const std::string& file, Checker& checker) {
    const std::string during = file + " (placed in the game scene for a frame)";
    // Set before the scene loads, because the level is expected to be in place as soon as
    // LoadScene returns: LevelPlaced is asked before the first step.
    Vellicor::GameManager::PlaySessionLevel(number);
    {
        engine::World world;
        auto& scenes = engine::Scenes::Of(world);
        if (!scenes.LoadScene(kGameSceneIndex)) {
            // Logged and not given to Problem, so that the Collect below adds the level's file to
            // the message.
            engine::Log::Error("the game scene (build index " + std::to_string(kGameSceneIndex) +
                               ") could not be loaded to place the level");
        } else {
            const Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get();
            if (!gm)
                engine::Log::Error("the game scene has no game manager to place the level");
            else if (!gm->LevelPlaced())
                engine::Log::Error("the game manager could not place level " + std::to_string(number));
            world.Step(kFrame);
        }
        checker.Collect(during);
    }
    // The session level outlives the world, so it is put back to 0 once the world is gone;
    // otherwise a scene checked later would start with this level.
    Vellicor::GameManager::PlaySessionLevel(0);
}

void CheckScene(const std::string& key, const std::string& file, Checker& checker) {
    std::string text, fault;
    if (!engine::Resources::ReadText(key, text, fault)) return checker.Problem(fault);
    auto scene = engine::SceneData::FromText(text, file);
    // Faults in the text are collected before the scene is loaded, so they appear without the
    // "loaded for a frame" prefix.
    checker.Collect();
    if (!scene) return;
    engine::World world;
    auto& scenes = engine::Scenes::Of(world);
    if (scenes.LoadScene(scene, scenes.BuildIndexOf(key))) world.Step(kFrame);
    checker.Collect(file + " (loaded for a frame)");
}

// The order of the tests decides: "scenes" goes by its key, then "root" makes a template, "type" a
// data asset, and "objects" or "settings" a scene. A file with both "root" and "type" is treated
// as a template.
void CheckFile(const std::string& key, const std::set<std::string>& usedInside, Checker& checker) {
    const std::string file = engine::Resources::FileName(key);
    std::string text, fault;
    if (!engine::Resources::ReadText(key, text, fault)) return checker.Problem(fault);
    // With exceptions off, bad JSON gives a discarded value. It is no object, so it passes the
    // shape tests below and reaches the is_discarded branch.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (key == "scenes") {
        engine::World world;
        auto& scenes = engine::Scenes::Of(world);
        for (int i = 0; i < scenes.SceneCount(); ++i) {
            fs::path resolved;
            // The message points at the entry by its zero-based index: the third scene is
            // /scenes/2.
            if (!engine::Resources::ResolvePath(scenes.ScenePath(i), resolved, fault))
                engine::Log::Error("scenes.json: /scenes/" + std::to_string(i) + ": " + fault);
        }
        return checker.Collect();
    }
    if (doc.is_object() && doc.contains("root")) {
        auto tmpl = engine::Resources::LoadTemplate(key);
        checker.Collect();
        if (tmpl && !usedInside.contains(key)) BuildTemplate(*tmpl, file, checker);
        return;
    }
    if (doc.is_object() && doc.contains("type")) {
        auto asset = engine::Resources::Load<engine::DataAsset>(key);
        checker.Collect();
        // The cast gives null both for an asset that failed to load and for one that is not a
        // level; in either case there is nothing to build.
        auto* level = dynamic_cast<const Vellicor::LevelData*>(asset.get());
        if (!level) return;
        // A numbered level runs in the game scene; another level has just its template built.
        if (const int number = LevelNumber(key))
            PlayLevel(number, file, checker);
        else if (level->levelTemplate)
            BuildTemplate(*level->levelTemplate, file, checker);
        return;
    }
    if (doc.is_object() && (doc.contains("objects") || doc.contains("settings")))
        return CheckScene(key, file, checker);
    if (doc.is_discarded()) {
        // The loader names the line and column.
        engine::Resources::LoadTemplate(key);
        return checker.Collect();
    }
    checker.Problem(file +
                    ": neither a scene ({\"objects\": [...]}), a template ({\"root\": {...}}), a data asset "
                    "({\"type\": ..., \"fields\": {...}}) nor scenes.json");
}

// Collects string values under a "template" key at any depth, without ".json", so they compare
// equal to resource keys.
void NamedTemplates(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        if (auto t = j.find("template"); t != j.end() && t->is_string()) {
            std::string path = t->get<std::string>();
            if (path.ends_with(".json")) path.resize(path.size() - 5);
            out.insert(path);
        }
        for (const auto& [k, v] : j.items())
            NamedTemplates(v, out);
    } else if (j.is_array()) {
        for (const auto& v : j)
            NamedTemplates(v, out);
    }
}

// The templates content builds inside something else: those other files instance, and those
// the numbered levels place. They are checked where they are used, not built alone (a base
// template may be incomplete until an instance fills it in).
std::set<std::string> TemplatesUsedInside() {
    // Walks the whole content folder even when a few paths were named, since the file that uses a
    // template may not be among them.
    std::set<std::string> out;
    std::error_code ec;
    const fs::path root = engine::Resources::Root();
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
        const std::string key = KeyOf(fs::canonical(root, ec), fs::canonical(it->path(), ec));
        std::string text, fault;
        if (!engine::Resources::ReadText(key, text, fault)) continue;
        const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (!doc.is_object()) continue;
        NamedTemplates(doc, out);
        // Levels without a number are left out because CheckFile builds their template directly.
        // The contains test must come first: operator[] on a const JSON object needs the key to
        // exist.
        if (!LevelNumber(key) || !doc.contains("fields") || !doc["fields"].is_object()) continue;
        const nlohmann::json& f = doc["fields"];
        if (f.contains("levelTemplate") && f["levelTemplate"].is_object() &&
            f["levelTemplate"].contains("asset") && f["levelTemplate"]["asset"].is_string()) {
            std::string path = f["levelTemplate"]["asset"].get<std::string>();
            if (path.ends_with(".json")) path.resize(path.size() - 5);
            out.insert(path);
        }
    }
    return out;
}

}  // namespace

int RunCheck(const Options& options) {
    if (!UseContentFolder(options.contentDir)) return kExitUsage;
    engine::Log::SetEcho(false);
    // Clears what was logged up to here, so the count starts with the content itself.
    engine::Log::Clear();
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    engine::Screen::SetSize(options.width, options.height);
    // Types are registered before the first load, which needs them to turn type names in the data
    // into objects.
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    engine::Resources::SetCheckMode(true);

    Checker checker;
    const std::vector<std::string> files = Files(options.paths, checker);
    const std::set<std::string> usedInside = TemplatesUsedInside();
    for (const std::string& key : files)
        CheckFile(key, usedInside, checker);
    engine::Resources::SetCheckMode(false);

    const int problems = checker.Problems();
    std::printf("check: %zu file%s, %d problem%s\n", files.size(), files.size() == 1 ? "" : "s", problems,
                problems == 1 ? "" : "s");
    // A content folder that cannot be used has already returned kExitUsage, so 1 here means
    // problems were found.
    return problems == 0 ? 0 : 1;
}

}  // namespace app
