/*
 * Remembers which content file and JSON pointer a live component was read from, and writes edited
 * field values back there, touching only the bytes of those values. While recording is on, Note
 * and NoteGenerated fill one process-wide set of notes, which Where consults to place a component
 * or to say why it has no place. WriteBack groups the edits by file, finds each field in the raw
 * text with a scanner and splices in the component's current value. The new text must parse to the
 * expected document, for every file, before the first one is written.
 */
#include "engine/data/ContentSources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unordered_map>

#include "engine/core/FileWrite.h"
#include "engine/core/JsonText.h"
#include "engine/core/SceneObject.h"
#include "engine/data/DataInternal.h"

namespace engine {

using detail::Json;

namespace {

struct Noted {
    Ref<Component> alive;  // the address may be reused once the component is gone
    // Shared, so that the many components of one file need not each hold its name.
    std::shared_ptr<const std::string> file;
    // JSON pointer to the component's fields object, not to its entry; the entry is the parent.
    std::string pointer;
};
struct Generated {
    Ref<SceneObject> alive;
    // What built the object, as worded in the reason Where gives.
    std::string by;
};

struct Notes {
    bool recording = false;
    // Keyed by address, so a hit counts only if `alive` still resolves to that same address.
    std::unordered_map<const Component*, Noted> components;
    std::unordered_map<const SceneObject*, Generated> generated;
    // Number of notes, both maps together, at which the next pruning happens.
    size_t pruneAt = 4096;

    // Scene restarts leave notes of destroyed objects behind; they go now and then.
    void Prune() {
        if (components.size() + generated.size() < pruneAt) return;
        std::erase_if(components, [](const auto& e) { return e.second.alive.Get() != e.first; });
        std::erase_if(generated, [](const auto& e) { return e.second.alive.Get() != e.first; });
        // The threshold is set to twice what survived, so the cost of a sweep is spread over many
        // notes. With 3000 survivors the next sweep comes at 6000; with 1000 it stays at 4096.
        pruneAt = std::max<size_t>(4096, 2 * (components.size() + generated.size()));
    }
};

Notes& TheNotes() {
    static Notes notes;
    return notes;
}

// ---- finding a value in a file's text ----

// A scanner over JSON text that has already parsed: it finds where values start and end, so
// an edit replaces exactly the bytes of one value.
class TextScan {
  public:
    // Only a view is kept: the text must outlive the scanner, and positions found before an edit
    // do not hold after it.
    explicit TextScan(std::string_view text) : t_(text) {}

    size_t SkipSpace(size_t i) const {
        while (i < t_.size() && (t_[i] == ' ' || t_[i] == '\n' || t_[i] == '\r' || t_[i] == '\t'))
            ++i;
        return i;
    }
    // Past the value starting at `i` (no space before it); npos on a fault.
    size_t SkipValue(size_t i) const {
        // Calls itself for nested values. For `{"a": [1, 2]}` from 0 it skips the key and colon,
        // steps over the array by recursion, meets the brace and returns 13, one past the end.
        if (i >= t_.size()) return npos;
        const char c = t_[i];
        if (c == '"') return SkipString(i);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            i = SkipSpace(i + 1);
            if (i < t_.size() && t_[i] == close) return i + 1;
            while (i < t_.size()) {
                // Objects differ from arrays only in the key and colon before each value; the rest
                // of the loop serves both.
                if (c == '{') {
                    i = SkipString(i);
                    if (i == npos) return npos;
                    i = SkipSpace(i);
                    if (i >= t_.size() || t_[i] != ':') return npos;
                    i = SkipSpace(i + 1);
                }
                i = SkipValue(i);
                if (i == npos) return npos;
                i = SkipSpace(i);
                if (i >= t_.size()) return npos;
                if (t_[i] == close) return i + 1;
                if (t_[i] != ',') return npos;
                i = SkipSpace(i + 1);
            }
            return npos;
        }
        // A number or a literal: up to the next delimiter.
        while (i < t_.size() && t_[i] != ',' && t_[i] != '}' && t_[i] != ']' && t_[i] != ' ' &&
               t_[i] != '\n' && t_[i] != '\r' && t_[i] != '\t')
            ++i;
        // The token itself is not checked, since the text has already parsed.
        return i;
    }
    size_t SkipString(size_t i) const {
        if (i >= t_.size() || t_[i] != '"') return npos;
        for (++i; i < t_.size(); ++i) {
            if (t_[i] == '\\')
                ++i;
            else if (t_[i] == '"')
                return i + 1;
        }
        return npos;
    }

    // The member `key` of the object starting at `i`: where its value starts (npos when the
    // object has no such key). `lastEnd` is where the last member's value ends (or just past
    // the brace of an empty object), `close` where the closing brace is.
    size_t Member(size_t i, const std::string& key, size_t& lastEnd, size_t& close) const {
        lastEnd = close = npos;
        if (i >= t_.size() || t_[i] != '{') return npos;
        size_t found = npos;
        lastEnd = i + 1;
        i = SkipSpace(i + 1);
        if (i < t_.size() && t_[i] == '}') {
            close = i;
            return npos;
        }
        while (i < t_.size()) {
            const size_t keyEnd = SkipString(i);
            if (keyEnd == npos) return npos;
            std::string name;
            Json parsed;
            std::string fault;
            // The key is parsed and not compared as raw bytes, so one written with escapes still
            // matches its plain name.
            if (ParseJsonText(t_.substr(i, keyEnd - i), parsed, fault) && parsed.is_string())
                name = parsed.get<std::string>();
            i = SkipSpace(keyEnd);
            if (i >= t_.size() || t_[i] != ':') return npos;
            i = SkipSpace(i + 1);
            // The first match is kept, but the walk goes on to the closing brace. A fault further
            // on therefore gives npos even when the key was found.
            if (name == key && found == npos) found = i;
            i = SkipValue(i);
            if (i == npos) return npos;
            lastEnd = i;
            i = SkipSpace(i);
            if (i < t_.size() && t_[i] == '}') {
                close = i;
                return found;
            }
            if (i >= t_.size() || t_[i] != ',') return npos;
            i = SkipSpace(i + 1);
        }
        return npos;
    }
    // The element `index` of the array starting at `i`.
    size_t Element(size_t i, size_t index) const {
        if (i >= t_.size() || t_[i] != '[') return npos;
        i = SkipSpace(i + 1);
        // An index past the last element reaches the closing bracket and gives npos.
        for (size_t k = 0; i < t_.size() && t_[i] != ']'; ++k) {
            if (k == index) return i;
            i = SkipValue(i);
            if (i == npos) return npos;
            i = SkipSpace(i);
            if (i < t_.size() && t_[i] == ',') i = SkipSpace(i + 1);
        }
        return npos;
    }

    static constexpr size_t npos = std::string_view::npos;

  private:
    std::string_view t_;
};

std::vector<std::string> SplitPointer(const std::string& pointer) {
    std::vector<std::string> parts;
    // The empty pointer means the whole document and so has no parts.
    if (pointer.empty()) return parts;
    // Starts at 1 to step over the leading slash.
    size_t start = 1;
    while (true) {
        const size_t slash = pointer.find('/', start);
        std::string part =
            pointer.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string plain;
        for (size_t k = 0; k < part.size(); ++k) {
            if (part[k] == '~' && k + 1 < part.size()) {
                // JSON pointers write `/` as ~1 and `~` as ~0, so "/a~1b/0" splits into "a/b" and
                // "0". Unescaping comes after the split, or the slash inside a key would divide
                // it.
                plain += part[k + 1] == '1' ? '/' : '~';
                ++k;
            } else {
                plain += part[k];
            }
        }
        parts.push_back(std::move(plain));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Where the value at `parts` starts in the text; npos when it is not there.
size_t Locate(std::string_view text, const std::vector<std::string>& parts) {
    TextScan scan(text);
    size_t at = scan.SkipSpace(0);
    for (const std::string& part : parts) {
        // Also catches a failed step of the previous round, as npos is larger than any text size.
        if (at >= text.size()) return TextScan::npos;
        if (text[at] == '{') {
            size_t lastEnd = 0, close = 0;
            at = scan.Member(at, part, lastEnd, close);
        } else if (text[at] == '[') {
            size_t index = 0;
            for (char c : part) {
                if (c < '0' || c > '9') return TextScan::npos;
                index = index * 10 + static_cast<size_t>(c - '0');
            }
            // An empty part has no digits and would otherwise pass as index 0.
            at = part.empty() ? TextScan::npos : scan.Element(at, index);
        } else {
            return TextScan::npos;
        }
    }
    return at;
}

// A value on one line, as content files write them inline: `{"a": 1, "b": [0, 1]}`.
std::string Inline(const Json& j) {
    if (j.is_object()) {
        if (j.empty()) return "{}";
        std::string out = "{";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // Dumping the key as a JSON string adds its quotes and escapes.
            out += Json(it.key()).dump();
            out += ": ";
            out += Inline(*it);
        }
        return out + "}";
    }
    if (j.is_array()) {
        std::string out = "[";
        for (size_t i = 0; i < j.size(); ++i) {
            if (i > 0) out += ", ";
            out += Inline(j[i]);
        }
        return out + "]";
    }
    // Whole numbers as content writes them: 3, not 3.0.
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // Below 1e15 a whole double fits int64_t and converts exactly. 3.0 becomes 3, while 2.5,
        // infinities and NaN go on to the dump below.
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return Json(static_cast<int64_t>(d)).dump();
    }
    // Invalid UTF-8 is replaced in the output; the default handler would throw.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Sets `key` to `value` in the object whose pointer is `parts`, in the text: the value's own
// bytes are replaced, or the member is added after the object's last one. False when the
// object is not in the text.
bool SetMember(std::string& text, const std::vector<std::string>& parts, const std::string& key,
               const std::string& value) {
    const size_t object = Locate(text, parts);
    if (object == TextScan::npos || object >= text.size() || text[object] != '{') return false;
    TextScan scan(text);
    size_t lastEnd = 0, close = 0;
    const size_t at = scan.Member(object, key, lastEnd, close);
    // The member exists: only the span from its value's start to its end is replaced, so key,
    // spacing and neighbours stay as they were.
    if (at != TextScan::npos) {
        const size_t end = scan.SkipValue(at);
        if (end == TextScan::npos) return false;
        text.replace(at, end - at, value);
        return true;
    }
    // The scan did not reach the closing brace, so `lastEnd` is no sure place to insert.
    if (close == TextScan::npos) return false;
    // For an empty object `lastEnd` is just past the opening brace, and no comma is needed: `{}`
    // becomes `{"b": 2}`. In `{"a": 1}` it is 7, which gives `{"a": 1, "b": 2}`. Any line break
    // before the closing brace stays after the new member.
    const bool empty = lastEnd == object + 1;
    text.insert(lastEnd, (empty ? "" : ", ") + Json(key).dump() + ": " + value);
    return true;
}

// The field's value as the field list writes it.
bool FieldValue(Component& component, const std::string& field, Json& out, std::string& error) {
    Json fields = Json::object();
    detail::WriteState state;
    state.nodes.assign(1, &fields);
    // The state keeps a bare pointer into `field`, which must outlive the visit.
    state.onlyField = field.c_str();
    JsonFieldVisitor v(state);
    component.Fields(v);
    if (state.failed) {
        error = "field " + field + " of " + component.TypeName() + ": " + state.error;
        return false;
    }
    auto it = fields.find(field);
    // The component's field list did not write this name.
    if (it == fields.end()) {
        error = std::string(component.TypeName()) + " has no field " + field;
        return false;
    }
    out = *it;
    return true;
}

std::string ParentPointer(const std::string& pointer) {
    const size_t slash = pointer.rfind('/');
    // "/a/b" gives "/a"; text without a slash gives the empty pointer, the whole document.
    return slash == std::string::npos ? std::string() : pointer.substr(0, slash);
}

// The fields object of a component lies in its entry (with its "type") or in an override
// keyed by the type: either must still name the component's type, else the file changed.
bool StillNamesType(const Json& document, const std::string& fieldsPointer, const char* type) {
    try {
        // A malformed pointer makes the json_pointer constructor throw; the catch below turns that
        // into "changed".
        const std::string parent = ParentPointer(fieldsPointer);
        const Json::json_pointer at(parent);
        if (!document.contains(at)) return false;
        const Json& entry = document.at(at);
        if (!entry.is_object()) return false;
        // An entry with a "type" is decided by it alone; the key is looked at only when there is
        // none.
        if (auto it = entry.find("type"); it != entry.end()) return it->is_string() && *it == type;
        const std::vector<std::string> parts = SplitPointer(parent);
        std::string key, name;
        size_t nth = 0;
        // An override has no "type" of its own: it must sit directly under "components", and the
        // name part of its key must be the type. The number split off into `nth` is not compared.
        if (parts.size() < 2 || parts[parts.size() - 2] != "components") return false;
        key = parts.back();
        return detail::SplitTypeKey(key, name, nth) && name == type;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void ContentSources::SetRecording(bool on) {
    // Turning recording off keeps the notes already taken, so Where can still place those
    // components.
    TheNotes().recording = on;
}

bool ContentSources::Recording() {
    return TheNotes().recording;
}

void ContentSources::Clear() {
    Notes& n = TheNotes();
    // Only the notes go; whether recording is on stays as it was.
    n.components.clear();
    n.generated.clear();
}

void ContentSources::Note(const Component& component, std::shared_ptr<const std::string> file,
                          std::string pointer) {
    Notes& n = TheNotes();
    if (!n.recording) return;
    n.Prune();
    // Assignment replaces a note left under this address by an earlier component.
    n.components[&component] = {Ref<Component>(const_cast<Component*>(&component)), std::move(file),
                                std::move(pointer)};
}

void ContentSources::NoteGenerated(const SceneObject& root, std::string by) {
    Notes& n = TheNotes();
    if (!n.recording) return;
    n.Prune();
    n.generated[&root] = {Ref<SceneObject>(const_cast<SceneObject*>(&root)), std::move(by)};
}

bool ContentSources::Where(const Component& component, Place& place, std::string& why) {
    const Notes& n = TheNotes();
    // The walk goes from the component's own node up to the root, and a generated object anywhere
    // on it decides, even if the component has a note of its own.
    for (const SceneNode* node = &component.Node(); node; node = node->Parent()) {
        auto g = n.generated.find(&node->Object());
        if (g != n.generated.end() && g->second.alive.Get() == &node->Object()) {
            why = "built at load by " + g->second.by + "; change its settings instead";
            return false;
        }
    }
    auto it = n.components.find(&component);
    if (it == n.components.end() || it->second.alive.Get() != &component) {
        why = n.recording ? "made by the game's code, not read from a content file"
                          : "where it was read from is not known (recording was off when it was built)";
        return false;
    }
    // The file name and pointer are copied out, so the place stays valid when notes are pruned or
    // cleared.
    place.file = *it->second.file;
    place.pointer = it->second.pointer;
    return true;
}

bool ContentSources::WriteBack(const std::vector<Edit>& edits, std::string& message) {
    if (edits.empty()) {
        message = "nothing edited";
        return false;
    }
    // By file, in the order first edited.
    struct FileEdits {
        std::string file;
        std::vector<std::pair<Place, const Edit*>> edits;
    };
    std::vector<FileEdits> files;
    for (const Edit& e : edits) {
        // Edits without a component are skipped.
        if (!e.component) continue;
        Place place;
        std::string why;
        // One edit that cannot be placed refuses the whole batch, before any file has been opened.
        if (!Where(*e.component, place, why)) {
            message = std::string(e.component->TypeName()) + " on \"" + e.component->Object().Name() +
                      "\" cannot be written back: " + why;
            return false;
        }
        auto f = std::find_if(files.begin(), files.end(),
                              [&](const FileEdits& x) { return x.file == place.file; });
        if (f == files.end()) {
            files.push_back({place.file, {}});
            // push_back may move the elements, so the iterator is taken anew.
            f = files.end() - 1;
        }
        f->edits.emplace_back(place, &e);
    }
    // Every file is read, edited and checked before any is written.
    struct Ready {
        std::filesystem::path path;
        std::string text;
    };
    std::vector<Ready> ready;
    std::string written;
    for (const FileEdits& f : files) {
        std::filesystem::path path;
        std::string fault, text;
        if (!Resources::ResolvePath(f.file, path, fault)) {
            message = fault;
            return false;
        }
        if (!ReadLimitedFile(path, text, fault)) {
            message = f.file + ": " + fault;
            return false;
        }
        Json document;
        if (!ParseJsonText(text, document, fault)) {
            message = f.file + ": " + fault;
            return false;
        }
        // The edits are applied twice, to the raw text and to this parsed copy, so that the two
        // can be compared at the end.
        Json expected = document;
        std::string list;
        for (const auto& [place, edit] : f.edits) {
            Component& component = const_cast<Component&>(*edit->component);
            // Checked against the file as it is now on disk: if its entries were moved since
            // loading, the pointer may lead to another component.
            if (!StillNamesType(document, place.pointer, component.TypeName())) {
                message = f.file + ": " + place.pointer + " is no longer the fields of " +
                          component.TypeName() + " (the file changed since it was loaded); nothing written";
                return false;
            }
            Json value;
            // The value is read from the live component at this moment; the edit itself only names
            // the field.
            if (!FieldValue(component, edit->field, value, fault)) {
                message = f.file + ": " + fault + "; nothing written";
                return false;
            }
            std::vector<std::string> parts = SplitPointer(place.pointer);
            // The key under which the fields object hangs in its entry, needed if it has to be
            // added.
            const std::string fieldsKey = parts.back();
            // Located anew for each edit, since the one before may have shifted the positions
            // behind it.
            if (Locate(text, parts) != TextScan::npos) {
                if (!SetMember(text, parts, edit->field, Inline(value))) {
                    message =
                        f.file + ": " + place.pointer + " could not be edited in the text; nothing written";
                    return false;
                }
            } else {
                // The entry has no fields yet: they are added to it.
                parts.pop_back();
                Json fields = Json::object();
                // An entry `{"type": "T"}` with the pointer ending in "fields" becomes `{"type":
                // "T", "fields": {"f": 1}}`. A further edit of the same component then finds the
                // object and takes the branch above.
                fields[edit->field] = value;
                if (!SetMember(text, parts, fieldsKey, Inline(fields))) {
                    message = f.file + ": " + ParentPointer(place.pointer) +
                              " could not be edited in the text; nothing written";
                    return false;
                }
            }
            // Indexing by pointer creates the fields object if it is missing, just as the text
            // edit does.
            expected[Json::json_pointer(place.pointer)][edit->field] = value;
            if (!list.empty()) list += ", ";
            list += std::string(component.TypeName()) + "." + edit->field;
        }
        // The text must read back as the document with exactly these values changed.
        Json again;
        // Numbers compare by value, so the 3 that Inline writes equals an expected 3.0.
        if (!ParseJsonText(text, again, fault) || again != expected) {
            message = f.file + ": the edited text does not read back as the edit; nothing written";
            return false;
        }
        ready.push_back({path, std::move(text)});
        written += (written.empty() ? "" : "; ") + list + " to " + f.file;
    }
    // Reached only when every file has passed its check. Files are written one after another, so
    // if one fails, those before it are already on disk and the message is that file's error.
    for (const Ready& r : ready) {
        std::string error;
        if (!WriteFileWhole(r.path, r.text, error)) {
            message = error;
            return false;
        }
    }
    message = "wrote " + written;
    return true;
}

}  // namespace engine
