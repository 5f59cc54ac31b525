#include "engine/data/Template.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/JsonText.h"
#include "engine/core/Limits.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/DataInternal.h"

namespace engine {

using detail::Json;

namespace detail {

namespace {

using FilePtr = std::shared_ptr<const std::string>;

// One character then a number ("o12"); built by appending, which g++ 12 does not misreport.
std::string Tagged(char c, size_t n) {
    std::string s(1, c);
    s += std::to_string(n);
    return s;
}

bool ValidId(const std::string& id) {
    return !id.empty() && id.find('/') == std::string::npos && id.front() != '#';
}

// "Type" or "Type#N".
bool SplitTypeKey(const std::string& key, std::string& type, size_t& nth) {
    nth = 0;
    type = key;
    const auto hash = key.rfind('#');
    if (hash == std::string::npos) return true;
    type = key.substr(0, hash);
    const char* first = key.data() + hash + 1;
    const char* last = key.data() + key.size();
    auto [p, ec] = std::from_chars(first, last, nth);
    return ec == std::errc() && p == last && first != last && !type.empty();
}

class Compiler {
  public:
    Compiler(ObjectTree& tree, const Json* settings) : tree_(tree), settings_(settings) {}

    bool failed = false;
    std::string error;

    bool Fail(const FilePtr& file, const std::string& pointer, std::string_view fault) {
        if (!failed) {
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
        ++depth_;
        bool ok = true;
        for (size_t i = 0; ok && i < list.size(); ++i)
            ok = Object(list[i], ptr + "/" + std::to_string(i), file, parent, scope, nullptr);
        --depth_;
        return ok;
    }

    // `defaultName` names a template's root when the data gives none.
    bool Object(const Json& j, const std::string& ptr, const FilePtr& file, int parent, int scope,
                const std::string* defaultName) {
        if (!j.is_object()) return Fail(file, ptr, "expected an object, got " + KindOf(j));
        if (j.contains("template")) return Instance(j, ptr, file, parent, scope);
        static const char* kKeys[] = {"id",   "name",       "tag",     "layer", "active", "survivesSceneLoad",
                                      "node", "components", "children"};
        if (!KnownKeys(j, ptr, file, kKeys, std::size(kKeys), "an object")) return false;
        if (!RoomFor(1, ptr, file)) return false;
        const int index = static_cast<int>(tree_.objects.size());
        tree_.objects.emplace_back();
        tree_.objects[index].parent = parent;
        if (parent < 0) tree_.roots.push_back(index);
        std::string id;
        if (!Id(j, ptr, file, scope, index, id)) return false;
        tree_.objects[index].name = id.empty() ? (defaultName ? *defaultName : std::string("Object")) : id;
        if (!Header(j, ptr, file, index)) return false;
        if (auto it = j.find("components"); it != j.end())
            if (!Components(*it, ptr + "/components", file, scope, index)) return false;
        if (auto it = j.find("children"); it != j.end())
            if (!ObjectList(*it, ptr + "/children", file, index, scope)) return false;
        return true;
    }

  private:
    // Templates instancing templates multiply: the count is checked before anything is copied.
    bool RoomFor(size_t more, const std::string& ptr, const FilePtr& file) {
        if (tree_.objects.size() + more <= limits::kMaxObjectsPerFile) return true;
        return Fail(file, ptr,
                    "more than " + std::to_string(limits::kMaxObjectsPerFile) +
                        " objects in one file, counting those its templates bring (the limit)");
    }

    bool KnownKeys(const Json& j, const std::string& ptr, const FilePtr& file, const char* const* keys,
                   size_t n, const char* what) {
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
        if (it == j.end()) return true;
        if (!it->is_string() || !ValidId(it->get<std::string>()))
            return Fail(file, ptr + "/id",
                        "an id is a non-empty string without '/' that does not start with '#'");
        id = it->get<std::string>();
        if (!tree_.scopes[scope].ids.emplace(id, index).second)
            return Fail(file, ptr + "/id", "duplicate id \"" + id + "\" in this file");
        return true;
    }

    // name, tag, layer, active, survivesSceneLoad, node: shared by objects, instances and overrides.
    bool Header(const Json& j, const std::string& ptr, const FilePtr& file, int index) {
        ObjectSpec& o = tree_.objects[index];
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string()) return Fail(file, ptr + "/name", "expected a string, got " + KindOf(*it));
            o.name = it->get<std::string>();
        }
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) return Fail(file, ptr + "/tag", "expected a string, got " + KindOf(*it));
            o.tag = it->get<std::string>();
        }
        if (auto it = j.find("layer"); it != j.end())
            if (!Layer(*it, ptr + "/layer", file, o.layer)) return false;
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean())
                return Fail(file, ptr + "/active", "expected true or false, got " + KindOf(*it));
            o.active = it->get<bool>();
        }
        if (auto it = j.find("survivesSceneLoad"); it != j.end()) {
            if (!it->is_boolean())
                return Fail(file, ptr + "/survivesSceneLoad", "expected true or false, got " + KindOf(*it));
            o.survives = it->get<bool>();
        }
        if (auto it = j.find("node"); it != j.end())
            if (!Node(*it, ptr + "/node", file, index)) return false;
        return true;
    }

    bool Layer(const Json& j, const std::string& ptr, const FilePtr& file, int& out) {
        if (j.is_number_integer() || j.is_number_unsigned()) {
            const int64_t l = j.get<int64_t>();
            if (l < 0 || l >= Layers::kCount) return Fail(file, ptr, "layer numbers are 0 to 31");
            out = static_cast<int>(l);
            return true;
        }
        if (!j.is_string()) return Fail(file, ptr, "expected a layer name or number, got " + KindOf(j));
        const std::string name = j.get<std::string>();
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
        if (tree_.objects[index].components.size() + list.size() > limits::kMaxComponentsPerObject)
            return Fail(file, ptr,
                        "more than " + std::to_string(limits::kMaxComponentsPerObject) +
                            " components on one object (the limit)");
        static const Json kEmpty = Json::object();
        for (size_t i = 0; i < list.size(); ++i) {
            const Json& c = list[i];
            const std::string cp = ptr + "/" + std::to_string(i);
            if (!c.is_object()) return Fail(file, cp, "expected a component object, got " + KindOf(c));
            static const char* kKeys[] = {"type", "enabled", "fields"};
            if (!KnownKeys(c, cp, file, kKeys, 3, "a component (it has type, enabled and fields)"))
                return false;
            auto type = c.find("type");
            if (type == c.end() || !type->is_string())
                return Fail(file, cp, "a component needs \"type\": \"Name\"");
            ComponentSpec spec;
            spec.type = type->get<std::string>();
            spec.factory = ComponentRegistry::Find(spec.type);
            if (!spec.factory)
                return Fail(file, cp + "/type", "unknown component type \"" + spec.type + "\"");
            if (auto it = c.find("enabled"); it != c.end()) {
                if (!it->is_boolean())
                    return Fail(file, cp + "/enabled", "expected true or false, got " + KindOf(*it));
                spec.enabled = it->get<bool>();
            }
            const Json* fields = &kEmpty;
            if (auto it = c.find("fields"); it != c.end()) {
                if (!it->is_object())
                    return Fail(file, cp + "/fields", "expected an object, got " + KindOf(*it));
                fields = &*it;
            }
            spec.sources.push_back({fields, scope, file, cp + "/fields"});
            tree_.objects[index].components.push_back(std::move(spec));
        }
        return true;
    }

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
        if (!RoomFor(n.objects.size(), ptr, file)) return false;
        const int offset = static_cast<int>(tree_.objects.size());
        const int scopeOffset = static_cast<int>(tree_.scopes.size());
        for (const ObjectSpec& spec : n.objects) {
            ObjectSpec copy = spec;
            copy.parent = spec.parent < 0 ? parent : spec.parent + offset;
            for (auto& c : copy.components)
                for (auto& s : c.sources)
                    s.scope += scopeOffset;
            tree_.objects.push_back(std::move(copy));
        }
        for (const Scope& sc : n.scopes) {
            Scope copy;
            for (const auto& [id, i] : sc.ids)
                copy.ids.emplace(id, i + offset);
            for (const auto& [id, s] : sc.nested)
                copy.nested.emplace(id, s + scopeOffset);
            tree_.scopes.push_back(std::move(copy));
        }
        tree_.keepAlive.push_back(nested);
        if (parent < 0) tree_.roots.push_back(offset);
        std::string id;
        if (!Id(j, ptr, file, scope, offset, id)) return false;
        if (!id.empty()) {
            tree_.objects[offset].name = id;
            tree_.scopes[scope].nested.emplace(id, scopeOffset);
        }
        if (!Header(j, ptr, file, offset)) return false;
        if (auto it = j.find("overrides"); it != j.end())
            if (!Overrides(*it, ptr + "/overrides", file, scope, scopeOffset, offset)) return false;
        if (auto it = j.find("components"); it != j.end())
            if (!Components(*it, ptr + "/components", file, scope, offset)) return false;
        if (auto it = j.find("children"); it != j.end())
            if (!ObjectList(*it, ptr + "/children", file, offset, scope)) return false;
        return true;
    }

    // {"innerId" or "inner/deeper" or "" (the instance root): {name, tag, layer, active, node,
    //   components: {"Type" or "Type#N": {"enabled": bool, "fields": {...}}}}}
    bool Overrides(const Json& j, const std::string& ptr, const FilePtr& file, int scope, int nestedScope,
                   int rootIndex) {
        if (!j.is_object()) return Fail(file, ptr, "expected an object keyed by object id, got " + KindOf(j));
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string op = ptr + "/" + EscapePointer(it.key());
            int target = -1;
            if (it.key().empty()) {
                target = rootIndex;
            } else {
                int sc = nestedScope;
                const std::string& key = it.key();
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
                    if (f == tree_.scopes[sc].nested.end()) break;
                    sc = f->second;
                    start = slash + 1;
                }
            }
            if (target < 0) return Fail(file, op, "the template has no object with id \"" + it.key() + "\"");
            const Json& o = *it;
            if (!o.is_object()) return Fail(file, op, "expected an object, got " + KindOf(o));
            static const char* kKeys[] = {"name", "tag", "layer", "active", "node", "components"};
            if (!KnownKeys(o, op, file, kKeys, std::size(kKeys), "an override")) return false;
            if (!Header(o, op, file, target)) return false;
            auto comps = o.find("components");
            if (comps == o.end()) continue;
            const std::string cp = op + "/components";
            if (!comps->is_object())
                return Fail(file, cp, "expected an object keyed by component type, got " + KindOf(*comps));
            for (auto c = comps->begin(); c != comps->end(); ++c) {
                const std::string ccp = cp + "/" + EscapePointer(c.key());
                std::string type;
                size_t nth = 0;
                if (!SplitTypeKey(c.key(), type, nth))
                    return Fail(file, ccp, "expected a component type name or \"Type#N\"");
                ComponentSpec* spec = nullptr;
                for (auto& s : tree_.objects[target].components)
                    if (s.type == type && nth-- == 0) {
                        spec = &s;
                        break;
                    }
                if (!spec) return Fail(file, ccp, "the object has no component " + c.key() + " to override");
                if (!c->is_object()) return Fail(file, ccp, "expected an object, got " + KindOf(*c));
                static const char* kCompKeys[] = {"enabled", "fields"};
                if (!KnownKeys(*c, ccp, file, kCompKeys, 2,
                               "a component override (it has enabled and fields)"))
                    return false;
                if (auto e = c->find("enabled"); e != c->end()) {
                    if (!e->is_boolean())
                        return Fail(file, ccp + "/enabled", "expected true or false, got " + KindOf(*e));
                    spec->enabled = e->get<bool>();
                }
                if (auto f = c->find("fields"); f != c->end()) {
                    if (!f->is_object())
                        return Fail(file, ccp + "/fields", "expected an object, got " + KindOf(*f));
                    spec->sources.push_back({&*f, scope, file, ccp + "/fields"});
                }
            }
        }
        return true;
    }

    ObjectTree& tree_;
    const Json* settings_;
    int depth_ = 0;
};

// Reads every component's fields into a throwaway instance: kinds, unknown fields,
// references and assets are all checked before anything is built.
bool CheckFields(const ObjectTree& tree, std::string& error) {
    std::vector<std::vector<std::unique_ptr<Component>>> owned(tree.objects.size());
    std::vector<std::vector<Component*>> view(tree.objects.size());
    for (size_t i = 0; i < tree.objects.size(); ++i)
        for (const auto& c : tree.objects[i].components) {
            owned[i].push_back(c.factory());
            view[i].push_back(owned[i].back().get());
        }
    ReadState state;
    state.tree = &tree;
    state.components = &view;
    for (size_t i = 0; i < tree.objects.size(); ++i)
        for (size_t k = 0; k < view[i].size(); ++k)
            if (!ReadFields(state, tree.objects[i].components[k].sources, *view[i][k])) {
                error = state.error;
                return false;
            }
    return true;
}

}  // namespace

std::shared_ptr<ObjectTree> CompileObjects(std::shared_ptr<const Json> document, const Json& objects,
                                           const std::string& pointer, const std::string& file,
                                           bool singleRoot, const Json* settings) {
    auto tree = std::make_shared<ObjectTree>();
    tree->document = document;
    tree->scopes.emplace_back();
    auto filePtr = std::make_shared<const std::string>(file);
    Compiler compiler(*tree, settings);
    std::string error;
    try {
        bool ok;
        if (singleRoot) {
            std::string stem = file;
            if (stem.ends_with(".json")) stem.resize(stem.size() - 5);
            stem = stem.substr(stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1);
            ok = compiler.Object(objects, pointer, filePtr, -1, 0, &stem);
        } else {
            ok = compiler.ObjectList(objects, pointer, filePtr, -1, 0);
        }
        if (!ok)
            error = compiler.error;
        else if (!CheckFields(*tree, error))
            ok = false;
        if (ok) return tree;
    } catch (const std::exception& e) {
        error = file + ": " + e.what();
    }
    Log::Error(error);
    return nullptr;
}

std::vector<SceneObject*> BuildObjects(const ObjectTree& tree, World& world, SceneNode* parent) {
    std::vector<SceneObject*> created(tree.objects.size(), nullptr);
    std::vector<std::vector<Component*>> comps(tree.objects.size());
    std::string error;
    try {
        for (size_t i = 0; i < tree.objects.size(); ++i) {
            const ObjectSpec& spec = tree.objects[i];
            SceneNode* p = spec.parent < 0 ? parent : &created[spec.parent]->Node();
            SceneObject& o = world.CreateObject(spec.name, p);
            created[i] = &o;
            o.SetTag(spec.tag);
            o.SetLayer(spec.layer >= 0 ? spec.layer : p ? p->Object().Layer() : 0);
            if (!spec.active) o.SetActive(false);
            if (spec.survives) o.SetSurvivesSceneLoad(true);
            o.Node().SetLocalPosition(spec.position);
            o.Node().SetLocalRotation(spec.rotation);
            o.Node().SetLocalScale(spec.scale);
            comps[i].reserve(spec.components.size());
            for (const auto& c : spec.components) {
                std::unique_ptr<Component> component = c.factory();
                component->SetEnabled(c.enabled);
                comps[i].push_back(&o.Attach(std::move(component)));
            }
        }
        ReadState state;
        state.tree = &tree;
        state.objects = &created;
        state.components = &comps;
        for (size_t i = 0; i < tree.objects.size() && error.empty(); ++i)
            for (size_t k = 0; k < comps[i].size(); ++k)
                if (!ReadFields(state, tree.objects[i].components[k].sources, *comps[i][k])) {
                    error = state.error;
                    break;
                }
    } catch (const std::exception& e) {
        error = std::string("building objects failed: ") + e.what();
    }
    if (error.empty()) return created;
    Log::Error(error);
    for (size_t i = 0; i < created.size(); ++i)
        if (created[i] && tree.objects[i].parent < 0) world.DestroyImmediate(*created[i]);
    return {};
}

namespace {

void WriteOne(SceneObject& o, const std::unordered_map<const SceneObject*, std::string>& ids,
              WriteState& state, bool isRoot, Json& out) {
    out = Json::object();
    out["id"] = ids.at(&o);
    out["name"] = o.Name();
    out["tag"] = o.Tag();
    out["layer"] = o.Layer();
    out["active"] = o.ActiveSelf();
    if (isRoot && o.SurvivesSceneLoad()) out["survivesSceneLoad"] = true;
    const SceneNode& n = o.Node();
    const Vec3 p = n.LocalPosition(), s = n.LocalScale();
    const Quat q = n.LocalRotation();
    Json node = Json::object();
    node["position"] = Json::array({p.x, p.y, p.z});
    const Vec3 e = QuatToEuler(q);
    node["rotation"] = Json::array({e.x, e.y, e.z});
    node["scale"] = Json::array({s.x, s.y, s.z});
    out["node"] = std::move(node);
    Json components = Json::array();
    for (const auto& c : o.Components()) {
        if (c->IsDestroyed()) continue;
        Json entry = Json::object();
        entry["type"] = c->TypeName();
        entry["enabled"] = c->Enabled();
        Json fields = Json::object();
        state.nodes.assign(1, &fields);
        state.path.clear();
        JsonFieldVisitor v(state);
        c->Fields(v);
        if (state.failed) {
            state.error = "\"" + o.Name() + "\" " + c->TypeName() + " " + state.error;
            return;
        }
        entry["fields"] = std::move(fields);
        components.push_back(std::move(entry));
    }
    out["components"] = std::move(components);
    Json children = Json::array();
    for (SceneNode* child : n.Children()) {
        if (child->Object().IsDestroyed()) continue;
        Json cj;
        WriteOne(child->Object(), ids, state, false, cj);
        if (state.failed) return;
        children.push_back(std::move(cj));
    }
    out["children"] = std::move(children);
}

}  // namespace

bool WriteObjectTree(SceneObject& root, Json& out, std::string& error) {
    std::unordered_map<const SceneObject*, std::string> ids;
    std::vector<SceneNode*> stack{&root.Node()};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        ids.emplace(&n->Object(), Tagged('o', ids.size()));
        for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it)
            if (!(*it)->Object().IsDestroyed()) stack.push_back(*it);
    }
    WriteState state;
    state.ids = &ids;
    Json rootJson;
    try {
        WriteOne(root, ids, state, true, rootJson);
    } catch (const std::exception& e) {
        state.failed = true;
        state.error = e.what();
    }
    if (state.failed) {
        error = state.error;
        return false;
    }
    out = Json::object();
    out["root"] = std::move(rootJson);
    return true;
}

std::shared_ptr<ObjectTree> CloneTree(SceneObject& root, std::string& error) {
    auto tree = std::make_shared<ObjectTree>();
    tree->cloneData = true;
    tree->scopes.emplace_back();
    tree->roots.push_back(0);
    std::vector<SceneObject*> order;
    std::unordered_map<const SceneObject*, std::string> ids;
    std::unordered_map<const SceneNode*, int> indexOf;
    std::vector<SceneNode*> stack{&root.Node()};
    size_t componentCount = 0;
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        indexOf.emplace(n, static_cast<int>(order.size()));
        ids.emplace(&n->Object(), Tagged('o', order.size()));
        order.push_back(&n->Object());
        componentCount += n->Object().Components().size();
        for (auto it = n->Children().rbegin(); it != n->Children().rend(); ++it)
            if (!(*it)->Object().IsDestroyed()) stack.push_back(*it);
    }
    // Field values live in one block the sources point into; reserved so they never move.
    auto fields = std::make_shared<std::vector<Json>>();
    fields->reserve(componentCount);
    tree->keepAlive.push_back(fields);
    auto file = std::make_shared<const std::string>("clone of \"" + root.Name() + "\"");
    WriteState state;
    state.ids = &ids;
    state.cloneData = true;
    state.cloneAssets = &tree->cloneAssets;
    tree->objects.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        SceneObject& o = *order[i];
        ObjectSpec& spec = tree->objects[i];
        spec.parent = i == 0 ? -1 : indexOf.at(o.Node().Parent());
        spec.name = o.Name();
        spec.tag = o.Tag();
        spec.layer = o.Layer();
        spec.active = o.ActiveSelf();
        spec.survives = i == 0 && o.SurvivesSceneLoad();
        spec.position = o.Node().LocalPosition();
        spec.rotation = o.Node().LocalRotation();
        spec.scale = o.Node().LocalScale();
        tree->scopes[0].ids.emplace(ids.at(&o), static_cast<int>(i));
        for (const auto& c : o.Components()) {
            if (c->IsDestroyed()) continue;
            ComponentSpec cs;
            cs.type = c->TypeName();
            cs.factory = ComponentRegistry::Find(cs.type);
            if (!cs.factory) {
                error = "component type \"" + cs.type + "\" on \"" + o.Name() + "\" is not registered";
                return nullptr;
            }
            cs.enabled = c->Enabled();
            fields->emplace_back(Json::object());
            state.nodes.assign(1, &fields->back());
            state.path.clear();
            JsonFieldVisitor v(state);
            c->Fields(v);
            if (state.failed) {
                error = "\"" + o.Name() + "\" " + cs.type + " " + state.error;
                return nullptr;
            }
            cs.sources.push_back({&fields->back(), 0, file, Tagged('/', fields->size() - 1)});
            spec.components.push_back(std::move(cs));
        }
    }
    return tree;
}

}  // namespace detail

// ---- Template ----

Template::Template() = default;
Template::~Template() = default;

namespace {
const Json& EmptyObject() {
    static const Json kEmpty = Json::object();
    return kEmpty;
}
}  // namespace

std::shared_ptr<Template> Template::FromJson(nlohmann::json json, std::string sourceName) {
    auto doc = std::make_shared<const nlohmann::json>(std::move(json));
    if (!doc->is_object() || !doc->contains("root") || doc->size() != 1) {
        Log::Error(sourceName + ": a template is {\"root\": {object}}");
        return nullptr;
    }
    auto tree = detail::CompileObjects(doc, (*doc)["root"], "/root", sourceName, true, nullptr);
    if (!tree) return nullptr;
    auto t = std::make_shared<Template>();
    if (sourceName.ends_with(".json")) sourceName.resize(sourceName.size() - 5);
    TemplateAccess::Fill(*t, std::move(sourceName), std::move(tree));
    return t;
}

namespace {
// Parses the text, reporting malformed JSON against the source, then builds T from it.
template <class T>
std::shared_ptr<T> FromParsedText(std::string_view text, std::string sourceName) {
    nlohmann::json j;
    std::string fault;
    if (!detail::ParseJson(text, j, fault)) {
        Log::Error(sourceName + ": " + fault);
        return nullptr;
    }
    return T::FromJson(std::move(j), std::move(sourceName));
}
}  // namespace

std::shared_ptr<Template> Template::FromText(std::string_view text, std::string sourceName) {
    return FromParsedText<Template>(text, std::move(sourceName));
}

bool Template::ToJson(SceneObject& root, nlohmann::json& out) {
    std::string error;
    if (detail::WriteObjectTree(root, out, error)) return true;
    Log::Error("cannot write \"" + root.Name() + "\": " + error);
    return false;
}

namespace {
const detail::ObjectSpec& RootSpec(const std::shared_ptr<const detail::ObjectTree>& tree) {
    static const detail::ObjectSpec kNone{};
    return tree && !tree->roots.empty() ? tree->objects[tree->roots[0]] : kNone;
}
}  // namespace

namespace {
const detail::ObjectTree& TreeOrEmpty(const std::shared_ptr<const detail::ObjectTree>& tree) {
    static const detail::ObjectTree kEmpty{};
    return tree ? *tree : kEmpty;
}
}  // namespace

const detail::ObjectTree& Template::Tree() const {
    return TreeOrEmpty(tree_);
}
const detail::ObjectTree& SceneData::Tree() const {
    return TreeOrEmpty(tree_);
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
    return tree_ && tree_->document ? *tree_->document : EmptyObject();
}

// ---- SceneData ----

SceneData::SceneData() = default;
SceneData::~SceneData() = default;

namespace {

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
                if (ec != std::errc() || p != k.data() + k.size() || index < 0 || index >= Layers::kCount)
                    return fail(ptr + "/" + detail::EscapePointer(k), "layer numbers are 0 to 31");
                if (!l->is_string())
                    return fail(ptr + "/" + k, "expected a layer name, got " + detail::KindOf(*l));
            }
        } else if (it.key() == "gravity") {
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                return fail(ptr, "expected an array of 3 numbers");
        } else if (it.key() == "fixedDeltaTime") {
            if (!v.is_number() || v.get<double>() <= 0)
                return fail(ptr, "expected a positive number of seconds");
        } else if (it.key() == "qualityLevels") {
            if (!v.is_array() || v.empty()) return fail(ptr, "expected a list of quality level names");
            for (size_t i = 0; i < v.size(); ++i)
                if (!v[i].is_string() || v[i].get<std::string>().empty())
                    return fail(ptr + "/" + std::to_string(i), "expected a quality level name");
        } else {
            return fail(ptr, "unknown setting (known: layers, gravity, fixedDeltaTime, qualityLevels)");
        }
    }
    return true;
}

}  // namespace

std::shared_ptr<SceneData> SceneData::FromJson(nlohmann::json json, std::string sourceName) {
    auto doc = std::make_shared<const nlohmann::json>(std::move(json));
    if (!doc->is_object()) {
        Log::Error(sourceName + ": a scene is {\"name\": ..., \"objects\": [...]}, not " +
                   detail::KindOf(*doc));
        return nullptr;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it)
        if (it.key() != "name" && it.key() != "objects" && it.key() != "settings") {
            Log::Error(detail::Message(sourceName, "/" + detail::EscapePointer(it.key()),
                                       "unknown key in a scene (it has name, objects and settings)"));
            return nullptr;
        }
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
    const Json* settings = nullptr;
    if (auto it = doc->find("settings"); it != doc->end()) {
        if (!CheckSettings(*it, sourceName)) return nullptr;
        settings = &*it;
        // Templates the scene instances are checked against the layer names it gives.
        if (auto layers = it->find("layers"); layers != it->end())
            for (auto l = layers->begin(); l != layers->end(); ++l)
                Layers::SetName(std::stoi(l.key()), l->get<std::string>());
    }
    static const Json kNoObjects = Json::array();
    const Json& objects = doc->contains("objects") ? (*doc)["objects"] : kNoObjects;
    auto tree = detail::CompileObjects(doc, objects, "/objects", sourceName, false, settings);
    if (!tree) return nullptr;
    auto s = std::make_shared<SceneData>();
    if (sourceName.ends_with(".json")) sourceName.resize(sourceName.size() - 5);
    TemplateAccess::Fill(*s, std::move(name), std::move(sourceName), std::move(tree));
    return s;
}

std::shared_ptr<SceneData> SceneData::FromText(std::string_view text, std::string sourceName) {
    return FromParsedText<SceneData>(text, std::move(sourceName));
}

size_t SceneData::ObjectCount() const {
    return tree_ ? tree_->objects.size() : 0;
}

const nlohmann::json& SceneData::Settings() const {
    if (tree_ && tree_->document && tree_->document->contains("settings"))
        return (*tree_->document)["settings"];
    return EmptyObject();
}

}  // namespace engine
