// Building objects from a compiled tree (templates, and clones through data for reference), and
// writing live objects back into one: objects are built while activation is held, every field
// (references resolved) is set, then the new root comes alive in one go.

#include "engine/data/Template.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/ContentSources.h"
#include "engine/data/DataInternal.h"

namespace engine {

using detail::Json;

namespace detail {

namespace {
// One character then a number ("o12"); built by appending, which g++ 12 does not misreport.
std::string Tagged(char c, size_t n) {
    std::string s(1, c);
    s += std::to_string(n);
    return s;
}
}  // namespace

// Works in two passes: first every object and component is created, then the fields are read, so a
// field may refer to an object that comes later in the tree. The result runs parallel to
// tree.objects. On failure the fault is logged, what was built is destroyed and the result is
// empty. The caller holds activation around this call, as BuildRoot does, so nothing wakes with
// half its fields set.
std::vector<SceneObject*> BuildObjects(const ObjectTree& tree, World& world, SceneNode* parent) {
    std::vector<SceneObject*> created(tree.objects.size(), nullptr);
    std::vector<std::vector<Component*>> comps(tree.objects.size());
    std::string error;
    bool logged = false;
    try {
        for (size_t i = 0; i < tree.objects.size(); ++i) {
            const ObjectSpec& spec = tree.objects[i];
            // Relies on parents standing before their children in tree.objects, which both the
            // compiler and CloneTree keep; otherwise created[spec.parent] would still be null.
            SceneNode* p = spec.parent < 0 ? parent : &created[spec.parent]->Node();
            SceneObject& o = world.CreateObject(spec.name, p);
            created[i] = &o;
            o.SetTag(spec.tag);
            // A negative layer means take the parent's. The parent already has its final layer
            // here, so a layer set on the root passes down through descendants that name none.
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
        // The inner break leaves one object's components; the error test in this condition then
        // ends the outer loop.
        for (size_t i = 0; i < tree.objects.size() && error.empty(); ++i)
            for (size_t k = 0; k < comps[i].size(); ++k)
                if (!ReadFields(state, tree.objects[i].components[k].sources, *comps[i][k])) {
                    error = state.error;
                    break;
                }
        if (state.faults > 0) logged = true;  // checking content: logged where found
        // For the inspector's write-back: each component's data is read last from its
        // outermost source (the override in the file holding the instance, else its own entry).
        if (error.empty() && !tree.cloneData && ContentSources::Recording())
            for (size_t i = 0; i < tree.objects.size(); ++i)
                for (size_t k = 0; k < comps[i].size(); ++k) {
                    // back() needs at least one source. OneComponent and CloneTree each push one
                    // when they make a component, and overrides are appended after it.
                    const FieldSource& last = tree.objects[i].components[k].sources.back();
                    ContentSources::Note(*comps[i][k], last.file, last.pointer);
                }
    } catch (const std::exception& e) {
        error = std::string("building objects failed: ") + e.what();
        // An exception has not been reported by anyone yet, even if earlier faults were, so the
        // message below must go out.
        logged = false;
    }
    if (error.empty()) return created;
    if (!logged) Log::Error(error);
    // Only the tree's roots are destroyed directly, as the other objects hang below them. Entries
    // can be null when an exception cut the first pass short.
    for (size_t i = 0; i < created.size(); ++i)
        if (created[i] && tree.objects[i].parent < 0) world.DestroyImmediate(*created[i]);
    return {};
}

namespace {

// Writes one object and recurses into its children. ids must already hold the whole subtree, since
// at() throws for an object it lacks. After a failure `out` is incomplete, so callers test
// state.failed before using it.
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
    // Rotation goes out as Euler angles because the compiler's Node() reads three numbers and
    // turns them back into a quaternion.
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
        // Points the visitor at this component's empty object and clears the path left by the
        // previous one. `fields` must stay in place until Fields() returns; it is moved into the
        // entry only afterwards.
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

// Ids are handed out in a first walk, so that a field can refer to an object written later. `out`
// is assigned only on success; on failure just `error` is set.
bool WriteObjectTree(SceneObject& root, Json& out, std::string& error) {
    std::unordered_map<const SceneObject*, std::string> ids;
    std::vector<SceneNode*> stack{&root.Node()};
    while (!stack.empty()) {
        SceneNode* n = stack.back();
        stack.pop_back();
        ids.emplace(&n->Object(), Tagged('o', ids.size()));
        // Pushed in reverse so the first child is popped first. A root with children A and B,
        // where A has a child C, gets o0 for the root, o1 for A, o2 for C and o3 for B.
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

// Captures a live subtree as the kind of tree BuildObjects takes, without going through the
// compiler. Objects are listed parent first, and `order`, indexOf and tree->objects share the same
// indices. Returns null with `error` set when a type is not registered or a field cannot be
// written.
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
        // Destroyed components are counted as well, so this is an upper bound on the values stored
        // below.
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
        // Id "o3" maps to index 3, so a reference written as an id resolves to the copied object
        // when the tree is built.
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
            // Scope 0 is the only scope a clone has. The pointer is the value's position in the
            // block, so the first component gets "/0".
            cs.sources.push_back({&fields->back(), 0, file, Tagged('/', fields->size() - 1)});
            spec.components.push_back(std::move(cs));
        }
    }
    return tree;
}

}  // namespace detail

namespace {

// Each path after HoldActivation must reach a ReleaseActivation, with null when there is nothing
// to wake. A tree without exactly one root is turned away before activation is held.
SceneObject* BuildRoot(World& world, const detail::ObjectTree& tree, SceneNode* parent, const Pose* pose) {
    if (tree.roots.size() != 1) return nullptr;
    world.HoldActivation();
    std::vector<SceneObject*> created = detail::BuildObjects(tree, world, parent);
    if (created.empty()) {
        world.ReleaseActivation(nullptr);
        return nullptr;
    }
    SceneObject* root = created[tree.roots[0]];
    // Placed before activation is released, so a component that works from its position as it
    // wakes, such as SplineGeometry, sees the final pose. The authored scale is kept.
    if (pose) root->Node().SetPositionAndRotation(pose->position, pose->rotation);
    world.ReleaseActivation(root);
    return root;
}

}  // namespace

SceneObject* Template::Build(World& world, SceneNode* parent, const Pose* pose) const {
    if (ObjectCount() == 0) return nullptr;
    return BuildRoot(world, Tree(), parent, pose);
}

SceneObject* detail::CloneThroughJson(SceneObject& original, SceneNode* parent, const Pose* pose) {
    if (original.IsDestroyed()) {
        Log::Error("cannot clone \"" + original.Name() + "\": it is destroyed");
        return nullptr;
    }
    std::string error;
    // The whole subtree is captured before anything is built, so a parent inside the original does
    // not make the copy include itself.
    auto tree = detail::CloneTree(original, error);
    if (!tree) {
        Log::Error("cannot clone \"" + original.Name() + "\": " + error);
        return nullptr;
    }
    return BuildRoot(original.GetWorld(), *tree, parent, pose);
}

}  // namespace engine
