/*
 * Finds content files under one root folder and turns them into shared templates and data assets.
 * A path is checked as text, reduced to a key without ".json", and looked up in a cache that
 * remembers failures as well as results. While an asset loads, its unfinished object is already in
 * the cache, so references back to it resolve to the same object. The loading stack limits and
 * names chains of files, and load serials tell which assets to forget after a failure. Reload
 * tries a saved file against an empty cache and then restores or drops the old one.
 */
#include "engine/data/Resources.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "engine/core/JsonText.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"
#include "engine/render/Material.h"

#ifndef VELLICOR_CONTENT_DIR
// Used by Root when the build defines no folder and the environment names none.
#define VELLICOR_CONTENT_DIR "content"
#endif

namespace engine {

namespace fs = std::filesystem;
using detail::Json;

namespace {

// The parsed document is kept apart from what is built from it, so forgetting an asset does not
// mean parsing the file again. While loading is true, tmpl or data may point to an unfinished
// object. The failed flags make a later request return null without logging the same error twice.
struct Entry {
    std::shared_ptr<const Json> document;
    bool documentFailed = false;
    std::shared_ptr<Template> tmpl;
    bool templateFailed = false;
    std::shared_ptr<DataAsset> data;
    bool dataFailed = false;
    bool loading = false;
    uint64_t finished = 0;  // load serial when it completed
};

struct State {
    fs::path root;
    bool rootSet = false;
    // References to entries stay valid when nested loads add more, which the loaders rely on;
    // clearing the map ends them.
    std::unordered_map<std::string, Entry> cache;
    uint64_t serial = 0;
    std::vector<std::string> loading;  // templates and data assets, outermost first: names chains
    bool checkMode = false;
};

// The state is built on first use, so it is ready even for calls made during static
// initialization.
State& S() {
    static State s;
    return s;
}

std::string Key(std::string_view path) {
    std::string k(path);
    // "a/b.json" and "a/b" share one entry. The size test leaves a bare ".json" as it is, so the
    // key does not become empty.
    if (k.size() > 5 && k.ends_with(".json")) k.resize(k.size() - 5);
    return k;
}

// A load that fails may have lent its unfinished asset to assets that completed meanwhile;
// those are forgotten so a later load reads them again.
void EvictSince(uint64_t start, const std::string& failedKey) {
    for (auto& [key, e] : S().cache) {
        // If the failed load began at serial 4, assets that finished as 5 or 6 are forgotten and
        // one that finished as 3 stays. Some may never have touched the failed asset; they only
        // cost another load. Outer assets still loading are left to finish or fail by themselves.
        if (key == failedKey || e.finished <= start || e.loading) continue;
        e.tmpl.reset();
        e.data.reset();
        e.finished = 0;
    }
}

// The parsed document of a resource, read once.
std::shared_ptr<const Json> Document(const std::string& key, Entry& e) {
    // Success and failure are both remembered, so a broken file is read and reported once until
    // the cache is cleared.
    if (e.document) return e.document;
    if (e.documentFailed) return nullptr;
    std::string text, fault;
    if (!Resources::ReadText(key, text, fault)) {
        Log::Error(fault);
        e.documentFailed = true;
        return nullptr;
    }
    auto doc = std::make_shared<Json>();
    if (!detail::ParseJson(text, *doc, fault)) {
        Log::Error(Resources::FileName(key) + ": " + fault);
        e.documentFailed = true;
        return nullptr;
    }
    e.document = std::move(doc);
    return e.document;
}

// Each file loading waits on the one it names, on the stack: a chain past the limit is refused
// before the next file is read. The refusal is not remembered, so the file still loads when
// something nearer the top names it.
bool ChainTooLong(const std::string& key) {
    // The stack does not yet hold this key, so the limit counts the files already waiting for it.
    if (S().loading.size() < limits::kMaxLoadChain) return false;
    Log::Error(Resources::FileName(key) + ": not loaded: files load each other more than " +
               std::to_string(limits::kMaxLoadChain) + " deep (the limit): " + detail::LoadingChain(key));
    return true;
}

}  // namespace

void Resources::SetRoot(const fs::path& root) {
    S().root = root;
    S().rootSet = true;
    // Keys are relative to the root, so under a new root the same key may mean another file.
    S().cache.clear();
}

const fs::path& Resources::Root() {
    State& s = S();
    if (!s.rootSet) {
        const char* env = std::getenv("VELLICOR_CONTENT");
        // The environment is read once, on first use, unless SetRoot came before. An empty
        // variable counts as unset.
        s.root = env && *env ? fs::path(env) : fs::path(VELLICOR_CONTENT_DIR);
        s.rootSet = true;
    }
    return s.root;
}

// Also forgets failures, so broken files are tried again. Assets held elsewhere live on through
// their shared pointers, but the next load by path makes new objects.
void Resources::Clear() {
    S().cache.clear();
}

// Tries the new file in full before anything is replaced. On kBroken the cache is as it was and
// fault holds a message; on kInPlace the existing material has changed; on kReloaded the cache is
// empty and the caller has to load again.
Resources::Reloaded Resources::Reload(std::string_view path, std::string& fault) {
    if (!CheckPath(path, fault)) return Reloaded::kBroken;
    const std::string key = Key(path);
    State& s = S();
    auto saved = s.cache;  // the last good state, kept when the new file is broken
    // Marks the end of the log, so errors added during this attempt can be told from older ones.
    const size_t logged = Log::Lines().size();
    // With an empty cache, the file and the assets it names are read from disk again, not answered
    // from old entries.
    s.cache.clear();
    std::string text;
    Json doc;
    bool ok = ReadText(key, text, fault) && detail::ParseJson(text, doc, fault);
    if (!ok) {
        fault = FileName(key) + ": " + fault;
        Log::Error(fault);
    }
    // The kind follows from the top-level key: "root" for a template, "objects" for a scene,
    // otherwise a data asset. The key "scenes" is only parsed.
    const bool isTemplate = ok && doc.is_object() && doc.contains("root");
    const bool isScene = ok && doc.is_object() && doc.contains("objects");
    std::shared_ptr<DataAsset> fresh;
    if (isTemplate) {
        ok = LoadTemplate(key) != nullptr;
    } else if (isScene) {
        ok = SceneData::FromText(text, FileName(key)) != nullptr;
    } else if (ok && key != "scenes") {
        // The saved file's type is not known here, so any data asset is accepted.
        fresh = LoadDataAsset(key, "data asset", [](const DataAsset*) { return true; });
        ok = fresh != nullptr;
    }
    const auto& lines = Log::Lines();
    // A load can return an object although something it names logged an error; that counts as
    // broken too. The first such line becomes the message if none was set.
    for (size_t i = logged; i < lines.size(); ++i)
        if (lines[i].level == LogLevel::Error) {
            ok = false;
            if (fault.empty()) fault = lines[i].text;
        }
    if (!ok) {
        if (fault.empty()) fault = FileName(key) + ": could not be loaded";
        s.cache = std::move(saved);
        return Reloaded::kBroken;
    }
    // A material others share takes the new fields itself.
    auto old = saved.find(key);
    // Casting a null pointer gives null, so templates and scenes skip the in-place branch, as does
    // a material that was not loaded before.
    auto* freshMaterial = dynamic_cast<Material*>(fresh.get());
    auto* oldMaterial = old != saved.end() ? dynamic_cast<Material*>(old->second.data.get()) : nullptr;
    if (freshMaterial && oldMaterial) {
        // Whoever holds the old material sees the new fields, because the object stays the same.
        // The old cache goes back with it, and the fresh copy is dropped.
        oldMaterial->TakeProperties(*freshMaterial);
        s.cache = std::move(saved);
        return Reloaded::kInPlace;
    }
    // Other assets may hold the old version of this one, so all are forgotten, not just this
    // entry.
    s.cache.clear();
    return Reloaded::kReloaded;
}

// Changes how field faults are handled: with it on, JsonFieldVisitor logs each one and reads on.
void Resources::SetCheckMode(bool on) {
    S().checkMode = on;
}

bool Resources::CheckMode() {
    return S().checkMode;
}

// Going through Key means "a" and "a.json" both give "a.json".
std::string Resources::FileName(std::string_view path) {
    std::string f = Key(path);
    return f + ".json";
}

// Looks at the text only and does not touch the disk; ResolvePath checks where the file really is.
bool Resources::CheckPath(std::string_view path, std::string& fault) {
    if (path.empty()) {
        fault = "the resource path is empty";
        return false;
    }
    // Messages show the path only up to a NUL character, so the NUL itself does not reach the log.
    const std::string shown(path.substr(0, path.find('\0')));
    if (path.find('\0') != std::string_view::npos) {
        fault = "resource path \"" + shown + "\" contains a NUL character";
        return false;
    }
    if (path.find('\\') != std::string_view::npos) {
        fault = "resource path \"" + shown + "\" contains a backslash (use '/')";
        return false;
    }
    // The colon test also catches drive letters such as "C:data".
    if (path.front() == '/' || path.find(':') != std::string_view::npos) {
        fault = "resource path \"" + shown + "\" is absolute; paths are relative to the content folder";
        return false;
    }
    size_t start = 0;
    // The <= lets a trailing slash give one last empty segment, so "a/" is refused just like
    // "a//b".
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Whole segments are compared, so a name such as "..notes" is allowed.
        if (part == "..") {
            fault = "resource path \"" + shown + "\" leaves the content folder";
            return false;
        }
        if (part.empty() || part == ".") {
            fault = "resource path \"" + shown + "\" has an empty or \".\" segment";
            return false;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

bool Resources::ResolvePath(std::string_view path, fs::path& file, std::string& fault) {
    if (!CheckPath(path, fault)) return false;
    std::error_code ec;
    // The root's own links are resolved as well, so both sides of the comparison below are in the
    // same form.
    const fs::path root = fs::canonical(Root(), ec);
    if (ec) {
        fault = "content folder \"" + Root().string() + "\" does not exist";
        return false;
    }
    const fs::path candidate = root / fs::path(Key(path) + ".json");
    // This call needs the file to exist, so a missing file shows up here as an error code.
    const fs::path resolved = fs::canonical(candidate, ec);
    if (ec) {
        fault = FileName(path) + ": missing file (" + candidate.string() + ")";
        return false;
    }
    // Symbolic links may point anywhere; the file itself must be inside the root.
    auto r = root.begin();
    auto f = resolved.begin();
    // Comparing by component matters: "/data/content2/x" starts with the text "/data/content" but
    // differs in its second name, so it is outside.
    for (; r != root.end(); ++r, ++f)
        if (f == resolved.end() || *r != *f) {
            fault = FileName(path) + ": leaves the content folder through a symbolic link";
            return false;
        }
    // A folder can also be named "x.json", and would pass the tests above.
    if (!fs::is_regular_file(resolved, ec)) {
        fault = FileName(path) + ": not a regular file";
        return false;
    }
    file = resolved;
    return true;
}

bool Resources::ReadText(std::string_view path, std::string& text, std::string& fault) {
    fs::path file;
    if (!ResolvePath(path, file, fault)) return false;
    std::string why;
    if (!ReadLimitedFile(file, text, why)) {
        fault = FileName(path) + ": " + why;
        return false;
    }
    return true;
}

std::string Resources::PathOf(const Template& asset) {
    return asset.Path();
}

// Returns the shared template for a path, or null after a logged error. Failures are remembered in
// the entry, except a chain that is too long.
std::shared_ptr<Template> Resources::LoadTemplate(std::string_view path) {
    std::string fault;
    if (!CheckPath(path, fault)) {
        Log::Error(fault);
        return nullptr;
    }
    const std::string key = Key(path);
    Entry& e = S().cache[key];
    if (e.tmpl) return e.tmpl;  // while loading: the unfinished template (an asset field's self-reference)
    if (e.templateFailed) return nullptr;
    if (ChainTooLong(key)) return nullptr;
    auto doc = Document(key, e);
    if (!doc) return nullptr;
    const std::string file = FileName(key);
    // The extra tests only choose a more helpful message, for when a file of another kind was
    // named by mistake.
    if (!doc->is_object() || !doc->contains("root")) {
        std::string what = "has no \"root\" object, so it is not a template";
        if (doc->is_object() && doc->contains("type") && (*doc)["type"].is_string())
            what = "is a data asset of type " + (*doc)["type"].get<std::string>() + ", not a template";
        else if (doc->is_object() && doc->contains("objects"))
            what = "is a scene, not a template";
        Log::Error(file + ": " + what);
        e.templateFailed = true;  // reported once
        return nullptr;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "root") {
            Log::Error(detail::Message(file, "/" + detail::EscapePointer(it.key()),
                                       "unknown key in a template file (it has only \"root\")"));
            e.templateFailed = true;
            return nullptr;
        }
    // Taken before nested loads begin, so whatever completes during this one has a higher serial.
    const uint64_t start = S().serial;
    auto tmpl = std::make_shared<Template>();
    // Publishing the empty template first lets a reference back to this path get this very object,
    // which Fill completes below.
    e.tmpl = tmpl;
    e.loading = true;
    S().loading.push_back(key);
    auto tree = detail::CompileObjects(doc, (*doc)["root"], "/root", file, true, nullptr);
    S().loading.pop_back();
    Entry& after = S().cache[key];  // the cache may have grown; references to entries stay valid
    after.loading = false;
    if (!tree) {
        // The unfinished template must leave the cache, or later requests would receive it as if
        // it had loaded. Assets that finished meanwhile may hold it, so they are evicted too.
        after.tmpl.reset();
        after.templateFailed = true;
        EvictSince(start, key);
        return nullptr;
    }
    TemplateAccess::Fill(*tmpl, key, std::move(tree));
    // Nested loads finish first: from a start of 4, an inner asset gets 5 and this one gets 6.
    after.finished = ++S().serial;
    return tmpl;
}

// Loads the asset once, whatever type was asked for, and tests the type on each call. typeName
// serves the messages only.
std::shared_ptr<DataAsset> Resources::LoadDataAsset(std::string_view path, const char* typeName,
                                                    bool (*accepts)(const DataAsset*)) {
    std::string fault;
    if (!CheckPath(path, fault)) {
        Log::Error(fault);
        return nullptr;
    }
    const std::string key = Key(path);
    const std::string file = FileName(key);
    Entry& e = S().cache[key];
    // While the asset is loading, data is already set, so a reference back to it skips this block
    // and gets the unfinished object.
    if (!e.data && !e.dataFailed) {
        if (ChainTooLong(key)) return nullptr;
        auto doc = Document(key, e);
        if (!doc) return nullptr;
        if (!doc->is_object() || !doc->contains("type")) {
            std::string what = "has no \"type\", so it is not a data asset";
            if (doc->is_object() && doc->contains("root")) what = "is a template, not a data asset";
            if (doc->is_object() && doc->contains("objects")) what = "is a scene, not a data asset";
            Log::Error(file + ": " + what + " (" + typeName + " was asked for)");
            e.dataFailed = true;  // reported once
            return nullptr;
        }
        // Marks the entry as failed and returns null, so the checks below can report and leave in
        // one statement.
        auto fail = [&](const std::string& pointer, const std::string& why) {
            Log::Error(detail::Message(file, pointer, why));
            e.dataFailed = true;
            return nullptr;
        };
        for (auto it = doc->begin(); it != doc->end(); ++it)
            if (it.key() != "type" && it.key() != "fields")
                return fail("/" + detail::EscapePointer(it.key()),
                            "unknown key in a data asset (it has \"type\" and \"fields\")");
        const Json& type = (*doc)["type"];
        if (!type.is_string()) return fail("/type", "expected a type name, got " + detail::KindOf(type));
        auto asset = DataAssetRegistry::Create(type.get<std::string>());
        if (!asset) return fail("/type", "unknown data asset type \"" + type.get<std::string>() + "\"");
        // A missing "fields" is read as an empty object, so the asset keeps the values it was
        // created with. It is static because the source holds a pointer to it.
        static const Json kEmpty = Json::object();
        const Json* fields = &kEmpty;
        if (doc->contains("fields")) {
            fields = &(*doc)["fields"];
            if (!fields->is_object())
                return fail("/fields", "expected an object, got " + detail::KindOf(*fields));
        }
        asset->assetPath_ = key;
        std::shared_ptr<DataAsset> shared(std::move(asset));
        const uint64_t start = S().serial;
        e.data = shared;  // an asset field may refer back to it while it loads
        e.loading = true;
        detail::ReadState state;
        auto fileName = std::make_shared<const std::string>(file);
        std::vector<detail::FieldSource> sources{{fields, 0, fileName, "/fields"}};
        bool ok = false;
        S().loading.push_back(key);
        // An exception becomes an ordinary failure, so the stack is still popped and the loading
        // flag cleared below.
        try {
            ok = detail::ReadFields(state, sources, *shared);
        } catch (const std::exception& ex) {
            state.error = file + ": " + ex.what();
        }
        S().loading.pop_back();
        Entry& after = S().cache[key];
        after.loading = false;
        if (!ok) {
            if (state.faults == 0) Log::Error(state.error);  // checking content logs as it goes
            after.data.reset();
            after.dataFailed = true;
            EvictSince(start, key);
            return nullptr;
        }
        after.finished = ++S().serial;
    }
    Entry& done = S().cache[key];
    if (!done.data) return nullptr;
    // One asset may be asked for as several types, so a mismatch is logged but not remembered: the
    // asset stays cached for callers who want its real type.
    if (!accepts(done.data.get())) {
        Log::Error(file + ": is a " + done.data->TypeName() + ", not a " + typeName);
        return nullptr;
    }
    return done.data;
}

namespace detail {

bool CheckingContent() {
    return S().checkMode;
}

bool IsTemplateLoading(std::string_view path) {
    // Uses find so that asking about a path does not add an entry for it.
    auto it = S().cache.find(Key(path));
    return it != S().cache.end() && it->second.loading;
}

std::shared_ptr<Template> LoadTemplateForInstance(std::string_view path, std::string& fault) {
    if (!Resources::CheckPath(path, fault)) return nullptr;
    // An asset field can hold an unfinished template, but an instance needs its finished objects,
    // so a template still loading is refused here as a cycle.
    if (IsTemplateLoading(path)) {
        // Name the whole chain: A -> B -> A, not just "A contains itself".
        const std::string key = Key(path);
        const auto& stack = S().loading;
        // The chain starts where the repeated template first appears: with A, B, C loading and B
        // asked for, it reads "B" -> "C" -> "B".
        auto first = std::find(stack.begin(), stack.end(), key);
        std::string chain;
        for (auto it = first; it != stack.end(); ++it) {
            chain += '"';
            chain += *it;
            chain += "\" -> ";
        }
        chain += '"';
        chain += key;
        chain += '"';
        fault = "template cycle: " + chain;
        return nullptr;
    }
    auto t = Resources::LoadTemplate(path);
    if (!t) fault = "template \"" + Key(path) + "\" is missing or broken";
    return t;
}

std::string ShowChain(const std::vector<std::string>& paths) {
    // The ends of a long chain say where it starts and where it went too far.
    constexpr size_t kShownAtEachEnd = 4;
    std::string chain;
    for (size_t i = 0; i < paths.size(); ++i) {
        // Up to nine paths are shown whole. With twelve, the first four appear, then "(4 more)"; i
        // becomes 7 and the loop's increment moves it to 8, the first of the last four.
        if (paths.size() > 2 * kShownAtEachEnd + 1 && i == kShownAtEachEnd) {
            chain += "... (" + std::to_string(paths.size() - 2 * kShownAtEachEnd) + " more) -> ";
            i = paths.size() - kShownAtEachEnd - 1;
            continue;
        }
        chain += '"';
        chain += Log::Printable(paths[i], 200);
        chain += '"';
        if (i + 1 < paths.size()) chain += " -> ";
    }
    return chain;
}

std::string LoadingChain(std::string_view last) {
    // Works on a copy, so adding the refused file does not change the real loading stack.
    std::vector<std::string> paths = S().loading;
    if (!last.empty()) paths.push_back(Key(last));
    return ShowChain(paths);
}

bool ParseJson(std::string_view text, Json& out, std::string& fault) {
    return ParseJsonText(text, out, fault);
}

}  // namespace detail

}  // namespace engine
