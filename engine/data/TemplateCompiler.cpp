// Compiles scene and template JSON into object trees: objects, ids and scopes, nested
// templates with overrides, and every component's fields checked before anything is built.

#include "engine/data/Template.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/core/JsonText.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/DataInternal.h"
#include "engine/physics/Physics.h"

namespace engine {

using detail::Json;

namespace detail {

// Splits an override key: "BoxCollider" gives nth 0 and "BoxCollider#1" gives nth 1, the second
// component of that type. "BoxCollider#", "#1" and "BoxCollider#1x" are refused. The outputs may
// already be changed when it returns false.
bool SplitTypeKey(const std::string& key, std::string& type, size_t& nth) {
    nth = 0;
    type = key;
    const auto hash = key.rfind('#');
    if (hash == std::string::npos) return true;
    type = key.substr(0, hash);
    const char* first = key.data() + hash + 1;
    const char* last = key.data() + key.size();
    auto [p, ec] = std::from_chars(first, last, nth);
    // The number must take up the whole rest of the key. A minus sign or a value too large for
    // size_t shows up in ec.
    return ec == std::errc() && p == last && first != last && !type.empty();
}

namespace {

using FilePtr = std::shared_ptr<const std::string>;

// Override splits its keys on '/' and takes an empty key as the instance root, so an id may be
// neither empty nor contain a slash.
bool ValidId(const std::string& id) {
    return !id.empty() && id.find('/') == std::string::npos && id.front() != '#';
}

// Flattens nested JSON into the tree's object and scope lists, with parents before children and
// links held as indices. It checks structure, ids, limits and headers, but of a component's fields
// it only records where they are; CheckFields reads them afterwards. One Compiler serves one file
// and is used through either ObjectList or Object.
class Compiler {
  public:
    Compiler(ObjectTree& tree, const Json* settings) : tree_(tree), settings_(settings) {}

    bool failed = false;
    std::string error;

    // Checking content logs every fault and lets the callers go on to the next part.
    bool Fail(const FilePtr& file, const std::string& pointer, std::string_view fault) {
        // The result is false in both modes, so callers can return it directly. Outside checking,
        // the first fault is kept in `error` for CompileObjects to log, and later ones are
        // dropped.
        if (checking_) {
            Log::Error(Message(*file, pointer, fault));
            failed = true;
        } else if (!failed) {
            failed = true;
            error = Message(*file, pointer, fault);
        }
        return false;
    }

    bool ObjectList(const Json& list, const std::string& ptr, const FilePtr& file, int parent, int scope) {
        if (!list.is_array()) return Fail(file, ptr, "expected an array of objects, got " + KindOf(list));
        // Deeper trees are surely broken data; refusing them keeps the stack safe.
        if (depth_ >= limits::kMaxObjectDepth)
            return Fail(file, ptr,
                        "objects nest more than " + std::to_string(limits::kMaxObjectDepth) +
                            " levels deep (the limit)");
        // Balanced by the decrement below, with no return between them. Objects in a scene's top
        // list are at depth 1, while a template's root is compiled directly at depth 0.
        ++depth_;
        bool ok = true;
        // The call stands left of && so that, while checking, later objects are still compiled
        // after one has failed.
        for (size_t i = 0; (ok || checking_) && i < list.size(); ++i)
            ok = Object(list[i], ptr + "/" + std::to_string(i), file, parent, scope, nullptr) && ok;
        --depth_;
        return ok;
    }

    // `defaultName` names a template's root when the data gives none.
    bool Object(const Json& j, const std::string& ptr, const FilePtr& file, int parent, int scope,
                const std::string* defaultName) {
        // An object takes its place in the list before its components and children are compiled,
        // which is what keeps parents ahead of children. An entry with a "template" key is handed
        // to Instance and follows that method's key list instead.
        if (!j.is_object()) return Fail(file, ptr, "expected an object, got " + KindOf(j));
        if (j.contains("template")) return Instance(j, ptr, file, parent, scope);
        static const char* kKeys[] = {"id",   "name",       "tag",     "layer", "active", "survivesSceneLoad",
                                      "node", "components", "children"};
        bool ok = true;
        // False stops here; while checking, a fault only marks the object and the rest is read.
        auto go = [&](bool stepOk) {
            ok = ok && stepOk;
            return stepOk || checking_;
        };
        if (!go(KnownKeys(j, ptr, file, kKeys, std::size(kKeys), "an object"))) return false;
        if (!RoomFor(1, ptr, file)) return false;
        // This object is now the deepest and belongs to the file itself, so no template is to be
        // named for the depth.
        if (depth_ > tree_.depth) {
            tree_.depth = depth_;
            tree_.deepVia.reset();
        }
        // Kept as an index, not a reference: compiling the children appends to tree_.objects,
        // which may move its elements.
        const int index = static_cast<int>(tree_.objects.size());
        tree_.objects.emplace_back();
        tree_.objects[index].parent = parent;
        if (parent < 0) tree_.roots.push_back(index);
        std::string id;
        if (!go(Id(j, ptr, file, scope, index, id))) return false;
        // The name falls back from the id to defaultName to "Object". Header runs afterwards, so
        // an explicit "name" wins over all three.
        tree_.objects[index].name = id.empty() ? (defaultName ? *defaultName : std::string("Object")) : id;
        if (!go(Header(j, ptr, file, index))) return false;
        if (auto it = j.find("components"); it != j.end())
            if (!go(Components(*it, ptr + "/components", file, scope, index))) return false;
        if (auto it = j.find("children"); it != j.end())
            if (!go(ObjectList(*it, ptr + "/children", file, index, scope))) return false;
        return ok;
    }

    // Objects compiled for the tree, each template it instances counted by its own cost.
    size_t Cost() const { return tree_.objects.size() + nestedCost_; }

  private:
    // Templates instancing templates multiply: the count is checked before anything is copied.
    bool RoomFor(size_t more, const std::string& ptr, const FilePtr& file, const Template* nested = nullptr) {
        // Two limits apply. This one counts the objects that end up in the flattened list,
        // repeated instances included; the one below counts compiling work, where a template's own
        // cost enters once.
        if (tree_.objects.size() + more > limits::kMaxObjectsPerFile)
            return Fail(file, ptr,
                        "more than " + std::to_string(limits::kMaxObjectsPerFile) +
                            " objects in one file, counting those its templates bring (the limit)");
        size_t cost = Cost() + more;
        // The template is not in instanced_ yet on its first use, so its cost is added here for
        // the test only. Instance adds it to nestedCost_ once the checks pass.
        if (nested && !instanced_.count(nested)) cost += nested->Tree().cost;
        if (cost > limits::kMaxObjectsPerLoad)
            return Fail(file, ptr,
                        "more than " + std::to_string(limits::kMaxObjectsPerLoad) +
                            " objects to compile for this file, counting for each template it instances "
                            "that template's own (the limit): " +
                            LoadingChain(nested ? nested->Path() : std::string()));
        return true;
    }

    // An instance's objects lie as deep as the instance plus their depth in the template.
    bool DeepEnough(const std::shared_ptr<Template>& nested, const std::string& ptr, const FilePtr& file) {
        // An instance at depth 1 of a template whose deepest object is at depth 2 reaches depth 3.
        const int depth = depth_ + nested->Tree().depth;
        if (depth > limits::kMaxObjectDepth) {
            // The chain of instances down to the deepest object.
            std::vector<std::string> chain;
            // deepVia leads from each template to the one that holds its deepest object. The size
            // test bounds the walk and so the message.
            for (const Template* t = nested.get(); t && chain.size() <= limits::kMaxLoadChain;
                 t = t->Tree().deepVia.get())
                chain.push_back(t->Path());
            return Fail(file, ptr,
                        "objects nest " + std::to_string(depth) + " levels deep through the templates " +
                            ShowChain(chain) + ", more than " + std::to_string(limits::kMaxObjectDepth) +
                            " (the limit)");
        }
        // Recorded for files that instance this one in turn: they read depth for their own test
        // and follow deepVia for the message.
        if (depth > tree_.depth) {
            tree_.depth = depth;
            tree_.deepVia = nested;
        }
        return true;
    }

    bool KnownKeys(const Json& j, const std::string& ptr, const FilePtr& file, const char* const* keys,
                   size_t n, const char* what) {
        // Stops at the first unknown key, also while checking. The key is escaped in the pointer
        // because it may itself contain characters that are special there.
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool known = false;
            for (size_t k = 0; k < n && !known; ++k)
                known = it.key() == keys[k];
            if (!known)
                return Fail(file, ptr + "/" + EscapePointer(it.key()),
                            "unknown key \"" + it.key() + "\" in " + what);
        }
        return true;
    }

    bool Id(const Json& j, const std::string& ptr, const FilePtr& file, int scope, int index,
            std::string& id) {
        auto it = j.find("id");
        // An id is optional; without one `id` stays empty, and the object cannot be named by an
        // override.
        if (it == j.end()) return true;
        if (!it->is_string() || !ValidId(it->get<std::string>()))
            return Fail(file, ptr + "/id",
                        "an id is a non-empty string without '/' that does not start with '#'");
        id = it->get<std::string>();
        // emplace leaves an existing entry alone, so the first object keeps the id. Ids need to be
        // unique only within a scope, and each instance brings scopes of its own, so two instances
        // of one template do not clash.
        if (!tree_.scopes[scope].ids.emplace(id, index).second)
            return Fail(file, ptr + "/id", "duplicate id \"" + id + "\" in this file");
        return true;
    }

    // name, tag, layer, active, survivesSceneLoad, node: shared by objects, instances and overrides.
    bool Header(const Json& j, const std::string& ptr, const FilePtr& file, int index) {
        // Writes only what the data mentions. For an instance or an override the spec already
        // holds the template's values, and keys that are absent leave those in place.
        ObjectSpec& o = tree_.objects[index];
        bool ok = true;  // while checking, every key is looked at
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string())
                ok = Fail(file, ptr + "/name", "expected a string, got " + KindOf(*it));
            else
                o.name = it->get<std::string>();
        }
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string())
                ok = Fail(file, ptr + "/tag", "expected a string, got " + KindOf(*it));
            else
                o.tag = it->get<std::string>();
        }
        if (auto it = j.find("layer"); it != j.end())
            if (!Layer(*it, ptr + "/layer", file, o.layer)) ok = false;
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean())
                ok = Fail(file, ptr + "/active", "expected true or false, got " + KindOf(*it));
            else
                o.active = it->get<bool>();
        }
        if (auto it = j.find("survivesSceneLoad"); it != j.end()) {
            if (!it->is_boolean())
                ok = Fail(file, ptr + "/survivesSceneLoad", "expected true or false, got " + KindOf(*it));
            else
                o.survives = it->get<bool>();
        }
        if (auto it = j.find("node"); it != j.end())
            if (!Node(*it, ptr + "/node", file, index)) ok = false;
        return ok;
    }

    bool Layer(const Json& j, const std::string& ptr, const FilePtr& file, int& out) {
        if (j.is_number_integer() || j.is_number_unsigned()) {
            // An unsigned value beyond the int64_t range wraps to a negative one here, so the
            // range test still refuses it.
            const int64_t l = j.get<int64_t>();
            if (l < 0 || l >= Layers::kCount) return Fail(file, ptr, "layer numbers are 0 to 31");
            out = static_cast<int>(l);
            return true;
        }
        if (!j.is_string()) return Fail(file, ptr, "expected a layer name or number, got " + KindOf(j));
        const std::string name = j.get<std::string>();
        // The file's own layer names are tried before the registered ones. Its "layers" object is
        // keyed by number: with {"9": "Ground"}, the name "Ground" gives 9. settings_ may be null,
        // and then just the registered names count.
        if (settings_ && settings_->contains("layers"))
            for (auto it = (*settings_)["layers"].begin(); it != (*settings_)["layers"].end(); ++it)
                if (it->is_string() && it->get<std::string>() == name) {
                    out = std::stoi(it.key());
                    return true;
                }
        const int l = Layers::NameToLayer(name);
        if (l < 0) return Fail(file, ptr, "unknown layer \"" + name + "\"");
        out = l;
        return true;
    }

    // On failure `out` may be partly filled, so callers use it only after a true result.
    bool Floats(const Json& j, const std::string& ptr, const FilePtr& file, float* out, int n) {
        if (!j.is_array() || j.size() != static_cast<size_t>(n))
            return Fail(file, ptr, "expected an array of " + std::to_string(n) + " numbers");
        for (int i = 0; i < n; ++i)
            if (!Float(j[i], ptr + "/" + std::to_string(i), file, out[i])) return false;
        return true;
    }

    // A node's numbers are floats: 1e308 is refused as written, not turned into infinity.
    bool Float(const Json& j, const std::string& ptr, const FilePtr& file, float& out) {
        if (!j.is_number()) return Fail(file, ptr, "expected a number, got " + KindOf(j));
        const double v = j.get<double>();
        // The negated <= also refuses NaN, for which the comparison is false.
        if (!(std::fabs(v) <= std::numeric_limits<float>::max()))
            return Fail(file, ptr, "the number " + ShowJson(j) + " is out of range for a float");
        out = static_cast<float>(v);
        return true;
    }

    bool Node(const Json& j, const std::string& ptr, const FilePtr& file, int index) {
        if (!j.is_object()) return Fail(file, ptr, "expected an object, got " + KindOf(j));
        static const char* kKeys[] = {"position", "rotation", "scale"};
        if (!KnownKeys(j, ptr, file, kKeys, 3, "a node (it has position, rotation and scale)")) return false;
        ObjectSpec& o = tree_.objects[index];
        // A buffer reused by the three keys. Each branch fills the part it reads, and a key that
        // is absent leaves that part of the pose as it was.
        float f[4];
        if (auto it = j.find("position"); it != j.end()) {
            if (!Floats(*it, ptr + "/position", file, f, 3)) return false;
            o.position = Vec3(f[0], f[1], f[2]);
        }
        if (auto it = j.find("rotation"); it != j.end()) {
            if (!Floats(*it, ptr + "/rotation", file, f, 3)) return false;
            o.rotation = EulerToQuat(Vec3(f[0], f[1], f[2]));
        }
        if (auto it = j.find("scale"); it != j.end()) {
            if (it->is_number()) {
                if (!Float(*it, ptr + "/scale", file, f[0])) return false;
                // A single number scales evenly: 2 becomes (2, 2, 2).
                o.scale = Vec3(f[0]);
            } else {
                if (!Floats(*it, ptr + "/scale", file, f, 3)) return false;
                o.scale = Vec3(f[0], f[1], f[2]);
            }
        }
        return true;
    }

    bool Components(const Json& list, const std::string& ptr, const FilePtr& file, int scope, int index) {
        if (!list.is_array()) return Fail(file, ptr, "expected an array of components, got " + KindOf(list));
        // The object may already have components when it is the root of an instance, so those from
        // the template count towards the limit along with the ones added here.
        if (tree_.objects[index].components.size() + list.size() > limits::kMaxComponentsPerObject)
            return Fail(file, ptr,
                        "more than " + std::to_string(limits::kMaxComponentsPerObject) +
                            " components on one object (the limit)");
        bool ok = true;
        for (size_t i = 0; i < list.size() && (ok || checking_); ++i)
            ok = OneComponent(list[i], ptr + "/" + std::to_string(i), file, scope, index) && ok;
        return ok;
    }

    bool OneComponent(const Json& c, const std::string& cp, const FilePtr& file, int scope, int index) {
        // Static because the source below stores a pointer to it when "fields" is absent, and that
        // pointer must outlive this call.
        static const Json kEmpty = Json::object();
        if (!c.is_object()) return Fail(file, cp, "expected a component object, got " + KindOf(c));
        static const char* kKeys[] = {"type", "enabled", "fields"};
        if (!KnownKeys(c, cp, file, kKeys, 3, "a component (it has type, enabled and fields)")) return false;
        auto type = c.find("type");
        if (type == c.end() || !type->is_string())
            return Fail(file, cp, "a component needs \"type\": \"Name\"");
        ComponentSpec spec;
        spec.type = type->get<std::string>();
        // The factory is looked up once and kept in the spec; CheckFields uses it for throwaway
        // instances and BuildObjects for real ones.
        spec.factory = ComponentRegistry::Find(spec.type);
        if (!spec.factory) return Fail(file, cp + "/type", "unknown component type \"" + spec.type + "\"");
        if (auto it = c.find("enabled"); it != c.end()) {
            if (!it->is_boolean())
                return Fail(file, cp + "/enabled", "expected true or false, got " + KindOf(*it));
            spec.enabled = it->get<bool>();
        }
        const Json* fields = &kEmpty;
        if (auto it = c.find("fields"); it != c.end()) {
            if (!it->is_object()) return Fail(file, cp + "/fields", "expected an object, got " + KindOf(*it));
            fields = &*it;
        }
        // The component's own entry is its first source, and overrides append theirs after it. The
        // scope recorded with it is the one in which ids in these fields are looked up.
        spec.sources.push_back({fields, scope, file, cp + "/fields"});
        tree_.objects[index].components.push_back(std::move(spec));
        return true;
    }

    // Copies a compiled template into this tree and applies the instance's own keys on top. Limits
    // are tested before the copy, then objects and scopes are appended with shifted indices, and
    // last come id, header, overrides, components and children. Overrides run before the
    // instance's added components, so "Type#N" counts only the components the template brought.
    bool Instance(const Json& j, const std::string& ptr, const FilePtr& file, int parent, int scope) {
        static const char* kKeys[] = {"template",         "id",   "name",      "tag",        "layer",
                                      "active",           "node", "overrides", "components", "children",
                                      "survivesSceneLoad"};
        if (!KnownKeys(j, ptr, file, kKeys, std::size(kKeys), "a template instance")) return false;
        const Json& path = j["template"];
        if (!path.is_string())
            return Fail(file, ptr + "/template", "expected a template path, got " + KindOf(path));
        std::string fault;
        auto nested = LoadTemplateForInstance(path.get<std::string>(), fault);
        if (!nested) return Fail(file, ptr + "/template", fault);
        const ObjectTree& n = nested->Tree();
        if (!RoomFor(n.objects.size(), ptr, file, nested.get())) return false;
        if (!DeepEnough(nested, ptr + "/template", file)) return false;
        // Must follow RoomFor, which looks in instanced_ to decide whether this template still has
        // to be counted. insert reports true on the first use only.
        if (instanced_.insert(nested.get()).second) nestedCost_ += n.cost;
        // The template's root lands at this index. With 5 objects already present, a template
        // object whose parent is 1 gets parent 6, and the template's root gets the instance's
        // parent.
        const int offset = static_cast<int>(tree_.objects.size());
        const int scopeOffset = static_cast<int>(tree_.scopes.size());
        for (const ObjectSpec& spec : n.objects) {
            ObjectSpec copy = spec;
            copy.parent = spec.parent < 0 ? parent : spec.parent + offset;
            // Scope numbers move with the objects, so references inside the template still resolve
            // among the template's own ids.
            for (auto& c : copy.components)
                for (auto& s : c.sources)
                    s.scope += scopeOffset;
            tree_.objects.push_back(std::move(copy));
        }
        // Object indices and scope indices shift by different amounts: ids by `offset`, nested
        // scopes by `scopeOffset`.
        for (const Scope& sc : n.scopes) {
            Scope copy;
            for (const auto& [id, i] : sc.ids)
                copy.ids.emplace(id, i + offset);
            for (const auto& [id, s] : sc.nested)
                copy.nested.emplace(id, s + scopeOffset);
            tree_.scopes.push_back(std::move(copy));
        }
        // The copied sources hold pointers into the JSON that the nested template owns, so the
        // tree must keep the template alive.
        tree_.keepAlive.push_back(nested);
        if (parent < 0) tree_.roots.push_back(offset);
        bool ok = true;
        auto go = [&](bool stepOk) {
            ok = ok && stepOk;
            return stepOk || checking_;
        };
        std::string id;
        if (!go(Id(j, ptr, file, scope, offset, id))) return false;
        if (!id.empty()) {
            tree_.objects[offset].name = id;
            // The id is entered twice: Id() maps it to the root object, and this maps it to the
            // scope inside. So "car" names the instance itself and "car/wheel" an object within
            // it. Without an id, no override path can lead into the instance.
            tree_.scopes[scope].nested.emplace(id, scopeOffset);
        }
        if (!go(Header(j, ptr, file, offset))) return false;
        if (auto it = j.find("overrides"); it != j.end())
            if (!go(Overrides(*it, ptr + "/overrides", file, scope, scopeOffset, offset))) return false;
        if (auto it = j.find("components"); it != j.end())
            if (!go(Components(*it, ptr + "/components", file, scope, offset))) return false;
        if (auto it = j.find("children"); it != j.end())
            if (!go(ObjectList(*it, ptr + "/children", file, offset, scope))) return false;
        return ok;
    }

    // {"innerId" or "inner/deeper" or "" (the instance root): {name, tag, layer, active, node,
    //   components: {"Type" or "Type#N": {"enabled": bool, "fields": {...}}}}}
    bool Overrides(const Json& j, const std::string& ptr, const FilePtr& file, int scope, int nestedScope,
                   int rootIndex) {
        if (!j.is_object()) return Fail(file, ptr, "expected an object keyed by object id, got " + KindOf(j));
        bool ok = true;
        for (auto it = j.begin(); it != j.end() && (ok || checking_); ++it)
            ok = Override(it.key(), *it, ptr + "/" + EscapePointer(it.key()), file, scope, nestedScope,
                          rootIndex) &&
                 ok;
        return ok;
    }

    // Finds the object a key names, then applies the header keys to it and goes on to its
    // components. It edits the copy made by Instance, so the shared template and its other
    // instances stay as they are.
    bool Override(const std::string& key, const Json& o, const std::string& op, const FilePtr& file,
                  int scope, int nestedScope, int rootIndex) {
        int target = -1;
        if (key.empty()) {
            target = rootIndex;
        } else {
            // For "inner/deeper" the first turn finds "inner" among the nested scopes and moves
            // into it; the second has no slash left and looks "deeper" up among that scope's ids.
            int sc = nestedScope;
            size_t start = 0;
            while (true) {
                const size_t slash = key.find('/', start);
                const std::string part =
                    key.substr(start, slash == std::string::npos ? slash : slash - start);
                if (slash == std::string::npos) {
                    auto f = tree_.scopes[sc].ids.find(part);
                    if (f != tree_.scopes[sc].ids.end()) target = f->second;
                    break;
                }
                auto f = tree_.scopes[sc].nested.find(part);
                // An unknown step leaves target at -1, so it gets the same message as an unknown
                // last part.
                if (f == tree_.scopes[sc].nested.end()) break;
                sc = f->second;
                start = slash + 1;
            }
        }
        if (target < 0) return Fail(file, op, "the template has no object with id \"" + key + "\"");
        if (!o.is_object()) return Fail(file, op, "expected an object, got " + KindOf(o));
        static const char* kKeys[] = {"name", "tag", "layer", "active", "node", "components"};
        bool ok = KnownKeys(o, op, file, kKeys, std::size(kKeys), "an override");
        if (!ok && !checking_) return false;
        // The comma expression marks the fault in `ok` and then yields checking_, so the method
        // leaves here only when not checking.
        if (!Header(o, op, file, target) && !(ok = false, checking_)) return false;
        auto comps = o.find("components");
        if (comps == o.end()) return ok;
        const std::string cp = op + "/components";
        if (!comps->is_object())
            return Fail(file, cp, "expected an object keyed by component type, got " + KindOf(*comps));
        for (auto c = comps->begin(); c != comps->end() && (ok || checking_); ++c)
            ok = ComponentOverride(c.key(), *c, cp + "/" + EscapePointer(c.key()), file, scope, target) && ok;
        return ok;
    }

    bool ComponentOverride(const std::string& key, const Json& c, const std::string& ccp, const FilePtr& file,
                           int scope, int target) {
        std::string type;
        size_t nth = 0;
        if (!SplitTypeKey(key, type, nth))
            return Fail(file, ccp, "expected a component type name or \"Type#N\"");
        ComponentSpec* spec = nullptr;
        for (auto& s : tree_.objects[target].components)
            if (s.type == type && nth-- == 0) {
                spec = &s;
                break;
            }
        if (!spec) return Fail(file, ccp, "the object has no component " + key + " to override");
        if (!c.is_object()) return Fail(file, ccp, "expected an object, got " + KindOf(c));
        static const char* kCompKeys[] = {"enabled", "fields"};
        if (!KnownKeys(c, ccp, file, kCompKeys, 2, "a component override (it has enabled and fields)"))
            return false;
        if (auto e = c.find("enabled"); e != c.end()) {
            if (!e->is_boolean())
                return Fail(file, ccp + "/enabled", "expected true or false, got " + KindOf(*e));
            spec->enabled = e->get<bool>();
        }
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object()) return Fail(file, ccp + "/fields", "expected an object, got " + KindOf(*f));
            // Appended, not merged: the component keeps its earlier sources. An outer file's
            // override lands behind those of the template it instances, since that template was
            // compiled first.
            spec->sources.push_back({&*f, scope, file, ccp + "/fields"});
        }
        return true;
    }

    ObjectTree& tree_;
    const Json* settings_;
    int depth_ = 0;
    // Templates already counted in nestedCost_, told apart by address. The tree's keepAlive holds
    // them, so an address cannot be reused while compiling.
    std::unordered_set<const Template*> instanced_;
    size_t nestedCost_ = 0;
    const bool checking_ = CheckingContent();
};

// Solid colliders making up one body, counted from the data as the physics will: each belongs
// to the nearest body on itself or above it. Past the limit the later ones would be left out of
// the physics at run time; refused here, so the file is known broken before it plays.
bool BodiesWithinLimit(const ObjectTree& tree, const std::vector<std::vector<Component*>>& view,
                       std::string& error) {
    // For each object, the index of the object whose body its colliders join, or -1 for none.
    // parts is indexed by that owner and holds its count so far.
    std::vector<int> owner(tree.objects.size(), -1);
    std::vector<size_t> parts(tree.objects.size(), 0);
    bool ok = true;
    for (size_t i = 0; i < tree.objects.size(); ++i) {
        const int parent = tree.objects[i].parent;
        // The parent's owner is already settled because parents come first. An object with a
        // RigidBody of its own replaces the inherited owner below, before its colliders are
        // counted, so the order of its components does not matter.
        owner[i] = parent >= 0 ? owner[static_cast<size_t>(parent)] : -1;
        for (const Component* c : view[i])
            if (dynamic_cast<const RigidBody*>(c)) owner[i] = static_cast<int>(i);
        if (owner[i] < 0) continue;
        for (size_t k = 0; k < view[i].size(); ++k) {
            const auto* collider = dynamic_cast<const Collider*>(view[i][k]);
            if (!collider || collider->IsTrigger()) continue;
            // Tests for exactly one past the limit, so a body is reported once: with a limit of 4,
            // the fifth collider reports and the sixth does not.
            if (++parts[static_cast<size_t>(owner[i])] != limits::kMaxPartsPerBody + 1) continue;
            // The first source is where the component itself was declared, not an override.
            // Cutting the 7 characters of "/fields" makes the pointer name the component.
            const FieldSource& where = tree.objects[i].components[k].sources.front();
            std::string pointer = where.pointer;
            if (pointer.ends_with("/fields")) pointer.resize(pointer.size() - 7);
            const std::string message =
                Message(*where.file, pointer,
                        "more than " + std::to_string(limits::kMaxPartsPerBody) +
                            " solid colliders make up the body of \"" +
                            Log::Printable(tree.objects[static_cast<size_t>(owner[i])].name, 100) +
                            "\" (the limit per body)");
            if (CheckingContent()) Log::Error(message);
            if (ok) error = message;
            ok = false;
        }
    }
    return ok;
}

// Reads every component's fields into a throwaway instance: kinds, unknown fields,
// references and assets are all checked before anything is built.
bool CheckFields(const ObjectTree& tree, std::string& error) {
    std::vector<std::vector<std::unique_ptr<Component>>> owned(tree.objects.size());
    std::vector<std::vector<Component*>> view(tree.objects.size());
    // Every instance is made before any field is read, so a reference to a later component finds
    // something to check against. ReadState gets no live objects here, unlike in BuildObjects.
    for (size_t i = 0; i < tree.objects.size(); ++i)
        for (const auto& c : tree.objects[i].components) {
            owned[i].push_back(c.factory());
            view[i].push_back(owned[i].back().get());
        }
    ReadState state;
    state.tree = &tree;
    state.components = &view;
    bool ok = true;
    for (size_t i = 0; i < tree.objects.size(); ++i)
        for (size_t k = 0; k < view[i].size(); ++k)
            if (!ReadFields(state, tree.objects[i].components[k].sources, *view[i][k])) {
                if (ok) error = state.error;
                ok = false;
                // Checking content reads on (every fault is logged already); otherwise stop.
                if (!CheckingContent()) return false;
                // Reset so that the next component's result does not carry this one's fault.
                state.failed = false;
                state.faults = 0;
            }
    std::string bodies;
    // Must come after the fields are read, since it asks each collider whether it is a trigger and
    // that is set by the data.
    if (!BodiesWithinLimit(tree, view, bodies)) {
        if (ok) error = bodies;
        ok = false;
    }
    return ok;
}

}  // namespace

// Compiles one file's objects and then checks their fields; the tree is returned only when both
// succeed. Otherwise the result is null and the faults have been logged. With singleRoot,
// `objects` is one object, otherwise an array.
std::shared_ptr<ObjectTree> CompileObjects(std::shared_ptr<const Json> document, const Json& objects,
                                           const std::string& pointer, const std::string& file,
                                           bool singleRoot, const Json* settings) {
    auto tree = std::make_shared<ObjectTree>();
    // The sources point into this document, so the tree shares ownership of it.
    tree->document = document;
    // Scope 0 holds the ids of the file itself and must exist before the compiler is given that
    // number below.
    tree->scopes.emplace_back();
    auto filePtr = std::make_shared<const std::string>(file);
    Compiler compiler(*tree, settings);
    std::string error;
    try {
        bool ok;
        if (singleRoot) {
            // The file's bare name becomes the root's default name: "Templates/PoliceCar.json"
            // gives "PoliceCar".
            std::string stem = file;
            if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
            stem = stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
            ok = compiler.Object(objects, pointer, filePtr, -1, 0, &stem);
        } else {
            ok = compiler.ObjectList(objects, pointer, filePtr, -1, 0);
        }
        // Stored for files that instance this one; their RoomFor and Instance read it instead of
        // counting again.
        tree->cost = compiler.Cost();
        if (CheckingContent()) {
            // Every fault is logged where it was found; the fields are read even after one.
            ok = CheckFields(*tree, error) && ok;
            if (ok) return tree;
            return nullptr;
        }
        // Outside checking, fields are read only when the structure compiled, and whichever step
        // failed first supplies the message logged below.
        if (!ok)
            error = compiler.error;
        else if (!CheckFields(*tree, error))
            ok = false;
        if (ok) return tree;
    } catch (const std::exception& e) {
        // Library exceptions end up here as well, such as the one std::stoi throws for a layer key
        // that is not a number, so a broken file gives null instead of an exception.
        error = file + ": " + e.what();
    }
    Log::Error(error);
    return nullptr;
}

}  // namespace detail

}  // namespace engine
