/*
 * Builds the table of fields that data may set by running a type's own field list twice. A
 * KindVisitor pass collects paths and kinds without reading anything, then a JsonFieldVisitor pass
 * writes a fresh instance's values into a JSON object. DescribeFields joins the two: it folds the
 * rows of list items into the list's kind and looks the path up in that object for the default.
 * Row order matters, since the folding only looks at the rows right after a list.
 * DescribeRegisteredTypes feeds both registries through this and sorts the outcome by name.
 */
#include "engine/data/FieldReference.h"

#include <algorithm>
#include <map>

#include "engine/core/FieldVisitor.h"
#include "engine/data/DataInternal.h"

namespace engine {

namespace {

using detail::Json;

// Walks a field list as a reader would, recording each field's kind instead of reading data.
// A list is visited through one item, so its items' kind shows too.
class KindVisitor final : public FieldReader {
  public:
    KindVisitor() = default;

    std::vector<std::pair<std::string, std::string>> rows;  // path, kind; in visiting order

    bool IsCloning() const override { return false; }
    void Fail(std::string_view) override {}
    bool Failed() const override { return false; }

    bool ReadBool(bool&) override { return Put("true or false"); }
    // The full 32-bit range reads as plain "integer"; other ranges are spelled out, so limits of
    // -128 and 127 show as "integer -128 to 127".
    bool ReadSigned(int64_t&, int64_t min, int64_t max) override {
        if (min == INT32_MIN && max == INT32_MAX) return Put("integer");
        return Put("integer " + std::to_string(min) + " to " + std::to_string(max));
    }
    bool ReadUnsigned(uint64_t&, uint64_t max) override { return Put("integer 0 to " + std::to_string(max)); }
    bool ReadNumber(double&) override { return Put("number"); }
    bool ReadString(std::string&) override { return Put("text"); }
    bool ReadFloats(float*, int count) override {
        // Indexed by the count itself, so slot 0 is only filler: 3 gives "[x, y, z]", while 5
        // falls through to "5 numbers".
        static const char* kShapes[] = {"", "[x]", "[x, y]", "[x, y, z]", "[x, y, z, w]"};
        return Put(count >= 1 && count <= 4 ? kShapes[count] : std::to_string(count) + " numbers");
    }
    bool ReadColor(Color&) override { return Put("colour [r, g, b(, a)] or \"#RRGGBB(AA)\""); }
    bool ReadEnum(int64_t&, EnumNameList names) override {
        std::string kind = "one of ";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) kind += ", ";
            kind += names[i].name;
        }
        return Put(kind);
    }
    // Returns true, unlike the plain values, and claims one item whatever the instance holds, so
    // an empty list has its item visited too. The list's own row has to come first, because
    // DescribeFields expects the item's row "path[]" next.
    bool ReadArray(size_t& count) override {
        Put("list");
        count = 1;
        return true;
    }
    void EnterIndex(size_t) override { path_.push_back("[]"); }
    void LeaveIndex() override { path_.pop_back(); }
    bool EnterStruct() override {
        Put("object");
        return true;
    }
    void LeaveStruct() override {}
    bool ReadRef(bool wantsComponent, bool (*)(const Component*), const char* typeName, SceneObject*&,
                 Component*&) override {
        if (wantsComponent) return Put(std::string("reference to ") + typeName);
        return Put(std::string_view(typeName).find("SceneNode") != std::string_view::npos
                       ? "reference to an object's node"
                       : "reference to an object");
    }
    bool ReadAsset(const AssetType& type, std::shared_ptr<void>&) override {
        return Put(std::string("asset (") + (type.name ? type.name : "?") + ")");
    }

  protected:
    bool EnterField(const char* name) override {
        path_.push_back(name);
        return true;
    }
    void LeaveField() override { path_.pop_back(); }

  private:
    // "[]" joins without a dot, so "waves", "[]", "delay" gives "waves[].delay".
    std::string Path() const {
        std::string p;
        for (const std::string& part : path_) {
            if (!p.empty() && part != "[]") p += '.';
            p += part;
        }
        return p;
    }
    // Returns false so the field keeps its value: nothing is read.
    bool Put(std::string kind) {
        rows.emplace_back(Path(), std::move(kind));
        return false;
    }

    std::vector<std::string> path_;
};

// Text over 72 bytes is cut to its first 69 plus "...", so the result is for display and may no
// longer parse as JSON.
std::string Shown(const Json& value) {
    constexpr size_t kMax = 72;
    std::string text = value.dump();
    if (text.size() > kMax) text = text.substr(0, kMax - 3) + "...";
    return text;
}

}  // namespace

std::vector<FieldInfo> DescribeFields(const std::function<void(FieldVisitor&)>& kinds,
                                      const std::function<void(FieldVisitor&)>& defaults) {
    KindVisitor k;
    kinds(k);

    // The defaults, written as data would hold them.
    Json written = Json::object();
    detail::WriteState state;
    state.nodes.push_back(&written);
    JsonFieldVisitor w(state);
    defaults(w);

    // Lists take their items' kind; a list of bound calls is one kind of its own.
    std::vector<FieldInfo> out;
    const auto& rows = k.rows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& [path, kind] = rows[i];
        FieldInfo info{path, kind, {}};
        std::string itemPath = path + "[]";
        size_t j = i + 1;
        if (kind == "list" && j < rows.size() && rows[j].first == itemPath) {
            const std::string& item = rows[j].second;
            // A bound call has no kind of its own and is recognised by its rows: object, then
            // target, call and argument in exactly this order.
            const bool boundCalls =
                item == "object" && j + 3 < rows.size() && rows[j + 1].first == itemPath + ".target" &&
                rows[j + 2].first == itemPath + ".call" && rows[j + 3].first == itemPath + ".argument";
            if (boundCalls) {
                info.kind =
                    "bound calls [{\"target\": reference, \"call\": name, \"argument\": integer, "
                    "\"find\": type}]";
                // Steps over the rows just described, so the loop's own increment lands after
                // them. "find" is skipped only when present, since the match above does not ask
                // for it.
                i = j + 3;
                if (i + 1 < rows.size() && rows[i + 1].first == itemPath + ".find") ++i;
            } else if (item == "object") {
                info.kind = "list of objects";
                i = j;  // the item's own fields follow as "path[].field"
            } else {
                info.kind = "list of " + item;
                i = j;
            }
        }
        // The default of a top-level field or a field of a nested object.
        const Json* node = &written;
        bool found = true;
        size_t start = 0;
        // For "wave.count" the first round takes "wave" and moves start to 5, the second takes
        // "count" and moves start to 11, past the length of 10, which ends the loop.
        while (found && start <= info.path.size()) {
            const size_t dot = std::min(info.path.find('.', start), info.path.size());
            const std::string part = info.path.substr(start, dot - start);
            // Fields of list items get no default, as a list may hold no item to take it from; the
            // list itself still shows its whole array.
            if (part.ends_with("[]") || !node->is_object() || !node->contains(part))
                found = false;
            else
                node = &(*node)[part];
            start = dot + 1;
        }
        if (found) info.value = Shown(*node);
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<TypeInfo> DescribeRegisteredTypes() {
    std::vector<TypeInfo> out;
    for (const std::string& name : ComponentRegistry::Names()) {
        // Makes a new instance per call, since the kind pass reports one item for a list and can
        // alter what it visits, which the defaults pass must not see. A null from Create leaves
        // the type listed without fields.
        auto fields = [&](FieldVisitor& v) {
            if (auto c = ComponentRegistry::Create(name)) c->Fields(v);
        };
        out.push_back({name, false, DescribeFields(fields, fields)});
    }
    for (const std::string& name : DataAssetRegistry::Names()) {
        auto fields = [&](FieldVisitor& v) {
            if (auto a = DataAssetRegistry::Create(name)) a->Fields(v);
        };
        out.push_back({name, true, DescribeFields(fields, fields)});
    }
    std::sort(out.begin(), out.end(), [](const TypeInfo& a, const TypeInfo& b) { return a.name < b.name; });
    return out;
}

}  // namespace engine
