// Clone copies fields through their lists. What a copy can get wrong: references (inside the
// copied subtree, outside it, nested in structs and lists), fields a base class lists, state
// that only lives at run time, values without a text form, and refusals that must leave
// nothing behind. Where the data round trip can express the case, the copy must equal it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/core/Math.h"
#include "engine/data/DataInternal.h"
#include "tests/engine/DataTestComponents.h"

using namespace engine;
using nlohmann::json;

namespace clonetest {

class Probe;

struct Link {
    Ref<SceneObject> object;
    Ref<Probe> probe;
    std::vector<Ref<SceneNode>> nodes;
    void Fields(FieldVisitor& v) {
        v("object", object);
        v("probe", probe);
        v("nodes", nodes);
    }
};

struct Chain {
    std::string label;
    std::vector<Link> links;
    void Fields(FieldVisitor& v) {
        v("label", label);
        v("links", links);
    }
};

class Probe : public Behaviour {
    ENGINE_COMPONENT(Probe, "CloneTest::Probe")
  public:
    Probe() {
        RegisterInvokable("Hit", [this] { ++hits; });
    }
    int value = 0;
    Ref<SceneObject> object;
    Ref<SceneNode> node;
    Ref<Probe> peer;
    Link link;
    Chain chain;
    std::vector<std::vector<Ref<Probe>>> grid;
    BoundCalls onHit;

    // Run-time state, not listed: a copy starts from the constructor's.
    int hits = 0;
    int reads = 0;  // how often the list was read into this one
    int valueAtAwake = -1;
    Probe* peerAtAwake = nullptr;

    void Fields(FieldVisitor& v) override {
        v("value", value);
        v("object", object);
        v("node", node);
        v("peer", peer);
        v("link", link);
        v("chain", chain);
        v("grid", grid);
        v("onHit", onHit);
        if (v.IsReading()) ++reads;
    }
    void Awake() override {
        valueAtAwake = value;
        peerAtAwake = peer.Get();
    }
};

class Mover : public Behaviour {
    ENGINE_COMPONENT(Mover, "CloneTest::Mover")
  public:
    float speed = 1;
    Ref<SceneObject> target;
    void Fields(FieldVisitor& v) override {
        v("speed", speed);
        v("target", target);
    }
};

// Fields of the base class come first in the list.
class FastMover : public Mover {
    ENGINE_COMPONENT(FastMover, "CloneTest::FastMover")
  public:
    int boost = 0;
    void Fields(FieldVisitor& v) override {
        Mover::Fields(v);
        v("boost", boost);
    }
};

class Bare : public Component {
    ENGINE_COMPONENT(Bare, "CloneTest::Bare")
};

// A derived value rebuilt when the list is read, as colliders rebuild their shape.
class Box : public Component {
    ENGINE_COMPONENT(Box, "CloneTest::Box")
  public:
    Vec3 size{1, 1, 1};
    float volume = 1;  // not listed
    void Fields(FieldVisitor& v) override {
        v("size", size);
        if (v.IsReading()) volume = size.x * size.y * size.z;
    }
};

// Refuses an odd count when read.
class Picky : public Component {
    ENGINE_COMPONENT(Picky, "CloneTest::Picky")
  public:
    int even = 0;
    void Fields(FieldVisitor& v) override {
        v("even", even);
        if (v.IsReading() && even % 2 != 0) v.Fail("even must be even");
    }
};

enum class Shade : int { Light = 0, Dark = 1 };
inline EnumNameList EnumNames(Shade) {
    static constexpr EnumName names[] = {{"Light", Shade::Light}, {"Dark", Shade::Dark}};
    return names;
}

class Extremes : public Component {
    ENGINE_COMPONENT(Extremes, "CloneTest::Extremes")
  public:
    float inf = 0, nan = 0, negZero = 0, tiny = 0;
    double big = 0;
    int64_t lowest = 0;
    uint64_t highest = 0;
    Shade shade = Shade::Light;
    std::string bytes;
    std::vector<Vec4> corners;
    Quat q{1, 0, 0, 0};
    void Fields(FieldVisitor& v) override {
        v("inf", inf);
        v("nan", nan);
        v("negZero", negZero);
        v("tiny", tiny);
        v("big", big);
        v("lowest", lowest);
        v("highest", highest);
        v("shade", shade);
        v("bytes", bytes);
        v("corners", corners);
        v("q", q);
    }
};

// Clones `what` when it wakes: a clone made while another one comes alive.
class Cloner : public Behaviour {
    ENGINE_COMPONENT(Cloner, "CloneTest::Cloner")
  public:
    Ref<SceneObject> what;
    SceneObject* made = nullptr;
    void Fields(FieldVisitor& v) override { v("what", what); }
    void Awake() override {
        if (what) made = Clone(*what);
    }
};

class Unlisted : public Component {
    ENGINE_COMPONENT(Unlisted, "CloneTest::Unlisted")  // never registered
};

void Register() {
    datatest::RegisterTestTypes();
    ComponentRegistry::Register<Probe>();
    ComponentRegistry::Register<Mover>();
    ComponentRegistry::Register<FastMover>();
    ComponentRegistry::Register<Bare>();
    ComponentRegistry::Register<Box>();
    ComponentRegistry::Register<Picky>();
    ComponentRegistry::Register<Extremes>();
    ComponentRegistry::Register<Cloner>();
}

SceneObject* Child(SceneObject& o, std::string_view path) {
    SceneNode* n = &o.Node();
    for (size_t start = 0; n && start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        n = n->FindChild(path.substr(start, slash - start));
        start = slash + 1;
    }
    return n ? &n->Object() : nullptr;
}

std::string LoggedOrEmpty() {
    return Log::Lines().empty() ? std::string() : Log::Lines().back().text;
}

json Written(SceneObject& o) {
    json out;
    EXPECT_TRUE(Template::ToJson(o, out)) << o.Name() << ": " << LoggedOrEmpty();
    return out;
}

class CloneTest : public ::testing::Test {
  public:
    void SetUp() override {
        Register();
        Resources::SetRoot(datatest::FixtureRoot());
        Log::Clear();
    }
    void TearDown() override { Resources::Clear(); }

    SceneObject* Place(const std::string& rootJson) {
        auto t = Template::FromText(R"({"root": )" + rootJson + "}", "clone test");
        EXPECT_TRUE(t) << LoggedOrEmpty();
        return t ? world.Instantiate(*t) : nullptr;
    }
    // The copy the data round trip makes, for comparison.
    SceneObject* ThroughJson(SceneObject& o, SceneNode* parent = nullptr) {
        return detail::CloneThroughJson(o, parent, nullptr);
    }
    World world;
};

// A tree of probes referring to each other, to their own objects and nodes, through a nested
// struct, lists of structs, a list of lists and bound calls.
const char* kProbeTree = R"({"id": "top", "name": "Top", "components": [
      {"type": "CloneTest::Probe", "fields": {"value": 1, "object": {"ref": "a"}, "peer": {"ref": "b"},
        "link": {"object": {"ref": "top"}, "probe": {"ref": "a"}, "nodes": [{"ref": "a"}, null, {"ref": "top"}]},
        "chain": {"label": "outer", "links": [{"probe": {"ref": "b"}}, {"object": {"ref": "b"}, "nodes": [{"ref": "b"}]}]},
        "grid": [[{"ref": "a"}, {"ref": "b"}], [], [null, {"ref": "top"}]],
        "onHit": [{"target": {"ref": "b"}, "call": "Hit", "argument": 3}]}}],
    "children": [
      {"id": "a", "name": "A", "layer": "UI", "components": [
        {"type": "CloneTest::Probe", "fields": {"value": 2, "peer": {"ref": "a", "component": "CloneTest::Probe#1"},
          "node": {"ref": "b"}}},
        {"type": "CloneTest::Probe", "fields": {"value": 3, "peer": {"ref": "top"}}},
        {"type": "CloneTest::Bare"},
        {"type": "CloneTest::FastMover", "enabled": false, "fields": {"speed": 4.5, "target": {"ref": "b"}, "boost": 7}}]},
      {"id": "b", "name": "B", "tag": "Player", "active": false,
       "node": {"position": [1, 2, 3], "rotation": [10, 20, 30], "scale": [2, 2, 2]},
       "components": [{"type": "CloneTest::Probe", "fields": {"value": 4, "peer": {"ref": "top"}}},
                      {"type": "CloneTest::Box", "fields": {"size": [2, 3, 4]}}],
       "children": [{"name": "Deep", "components": [{"type": "CloneTest::Mover", "fields": {"target": {"ref": "top"}}}]}]}]})";

struct EquivalenceCase {
    const char* name;
    std::function<SceneObject*(CloneTest&)> build;
};
void PrintTo(const EquivalenceCase& c, std::ostream* os) {
    *os << c.name;
}

class CloneEquivalence : public CloneTest, public ::testing::WithParamInterface<EquivalenceCase> {};

// Cloned both ways, the copies write the same data, and that is the original's.
TEST_P(CloneEquivalence, CopyWritesWhatTheDataRoundTripWrites) {
    SceneObject* original = GetParam().build(*this);
    ASSERT_TRUE(original);
    world.StepFrames(2);  // awake and running
    const json expected = Written(*original);
    SceneObject* copy = Clone(*original);
    SceneObject* reference = ThroughJson(*original);
    ASSERT_TRUE(copy && reference) << LoggedOrEmpty();
    EXPECT_EQ(Written(*copy), expected);
    EXPECT_EQ(Written(*reference), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CloneEquivalence,
    ::testing::Values(EquivalenceCase{"every field kind, changed after loading",
                                      [](CloneTest& t) {
                                          auto tmpl = Resources::Load<Template>("Templates/AllKinds");
                                          SceneObject* o = tmpl ? t.world.Instantiate(*tmpl) : nullptr;
                                          if (!o) return o;
                                          auto* k = o->GetComponent<datatest::AllKinds>();
                                          k->i = -7;
                                          k->f = 1.0f / 3.0f;
                                          k->d = 1e-300;
                                          k->q = EulerToQuat(Vec3(12.3f, 45.6f, 78.9f));
                                          k->waves.push_back({9, 0.1f});
                                          k->markers.push_back(k->markers[0]);
                                          k->s = std::string(100, 'x');
                                          return o;
                                      }},
                      EquivalenceCase{"references through structs, lists and calls",
                                      [](CloneTest& t) { return t.Place(kProbeTree); }},
                      EquivalenceCase{"a component without fields alone",
                                      [](CloneTest& t) {
                                          SceneObject& o = t.world.CreateObject("Lonely");
                                          o.AddComponent<Bare>();
                                          return &o;
                                      }},
                      EquivalenceCase{"components added in code, a subtree child destroyed",
                                      [](CloneTest& t) {
                                          SceneObject* o = t.Place(kProbeTree);
                                          if (!o) return o;
                                          o->AddComponent<Box>().size = Vec3(5, 6, 7);
                                          SceneObject& extra = t.world.CreateObject("Extra", &o->Node());
                                          extra.AddComponent<Mover>().target = Ref<SceneObject>(o);
                                          SceneObject* deep = Child(*o, "B/Deep");
                                          if (deep) t.world.DestroyImmediate(*deep);
                                          return o;
                                      }}));

TEST_F(CloneTest, ReferencesInsideLandOnTheCopyAndOutsideOnesStay) {
    SceneObject* top = Place(kProbeTree);
    ASSERT_TRUE(top);
    SceneObject* a = Child(*top, "A");
    SceneObject* b = Child(*top, "B");
    // Copy A alone: everything it names outside itself (Top, B) stays the original.
    SceneObject* copy = Clone(*a);
    ASSERT_TRUE(copy);
    auto probes = copy->GetComponents<Probe>();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0]->peer.Get(), probes[1]) << "the second probe of the same type on the copy";
    EXPECT_EQ(probes[0]->node.Get(), &b->Node());
    EXPECT_EQ(probes[1]->peer.Get(), top->GetComponent<Probe>());
    auto* mover = copy->GetComponent<FastMover>();
    ASSERT_TRUE(mover);
    EXPECT_FALSE(mover->Enabled());
    EXPECT_EQ(mover->target.Get(), b);
    EXPECT_EQ(mover->speed, 4.5f);
    EXPECT_EQ(mover->boost, 7);
    EXPECT_TRUE(copy->GetComponent<Bare>());
    EXPECT_EQ(copy->Layer(), a->Layer());

    // Copy the whole tree: every reference lands on the copy, whatever holds it.
    SceneObject* whole = Clone(*top);
    ASSERT_TRUE(whole);
    SceneObject* ca = Child(*whole, "A");
    SceneObject* cb = Child(*whole, "B");
    ASSERT_TRUE(ca && cb);
    auto* p = whole->GetComponent<Probe>();
    auto* pa = ca->GetComponent<Probe>();
    auto* pb = cb->GetComponent<Probe>();
    EXPECT_EQ(p->object.Get(), ca);
    EXPECT_EQ(p->peer.Get(), pb);
    EXPECT_EQ(p->link.object.Get(), whole);
    EXPECT_EQ(p->link.probe.Get(), pa);
    ASSERT_EQ(p->link.nodes.size(), 3u);
    EXPECT_EQ(p->link.nodes[0].Get(), &ca->Node());
    EXPECT_FALSE(p->link.nodes[1]);
    EXPECT_EQ(p->link.nodes[2].Get(), &whole->Node());
    EXPECT_EQ(p->chain.label, "outer");
    ASSERT_EQ(p->chain.links.size(), 2u);
    EXPECT_EQ(p->chain.links[0].probe.Get(), pb);
    EXPECT_EQ(p->chain.links[1].object.Get(), cb);
    ASSERT_EQ(p->chain.links[1].nodes.size(), 1u);
    EXPECT_EQ(p->chain.links[1].nodes[0].Get(), &cb->Node());
    ASSERT_EQ(p->grid.size(), 3u);
    EXPECT_EQ(p->grid[0], (std::vector<Ref<Probe>>{pa, pb}));
    EXPECT_TRUE(p->grid[1].empty());
    EXPECT_EQ(p->grid[2], (std::vector<Ref<Probe>>{nullptr, p}));
    ASSERT_EQ(p->onHit.calls.size(), 1u);
    EXPECT_EQ(p->onHit.calls[0].target.Get(), pb);
    EXPECT_EQ(p->onHit.calls[0].argument, 3);
    p->onHit.Invoke();
    EXPECT_EQ(pb->hits, 1);
    EXPECT_EQ(b->GetComponent<Probe>()->hits, 0);
    EXPECT_EQ(Child(*whole, "B/Deep")->GetComponent<Mover>()->target.Get(), whole);
    // Pose, tag, activity and layer of each object.
    EXPECT_EQ(cb->Tag(), "Player");
    EXPECT_FALSE(cb->ActiveSelf());
    EXPECT_EQ(cb->Node().LocalPosition(), b->Node().LocalPosition());
    EXPECT_EQ(cb->Node().LocalRotation(), b->Node().LocalRotation());
    EXPECT_EQ(cb->Node().LocalScale(), b->Node().LocalScale());
    EXPECT_EQ(ca->Layer(), Layers::NameToLayer("UI"));

    // A target outside that is gone by the time of the copy reads as empty.
    SceneObject& outsider = world.CreateObject("Outsider");
    Probe& outsideProbe = outsider.AddComponent<Probe>();
    auto* tp = top->GetComponent<Probe>();
    tp->peer = Ref<Probe>(&outsideProbe);
    tp->object = Ref<SceneObject>(&outsider);
    SceneObject* before = Clone(*top);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->GetComponent<Probe>()->peer.Get(), &outsideProbe);
    EXPECT_EQ(before->GetComponent<Probe>()->object.Get(), &outsider);
    world.DestroyImmediate(outsider);
    SceneObject* after = Clone(*top);
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->GetComponent<Probe>()->peer);
    EXPECT_FALSE(after->GetComponent<Probe>()->object);
}

// An object without a layer of its own took its parent's when built; its copy keeps the
// layer it has, wherever the copy is placed.
TEST_F(CloneTest, CopiesKeepTheLayerTheOriginalHas) {
    SceneObject* top = Place(R"({"name": "Top", "layer": "Enemy", "children": [{"name": "Plain"}]})");
    ASSERT_TRUE(top);
    SceneObject* plain = Child(*top, "Plain");
    ASSERT_EQ(plain->Layer(), Layers::NameToLayer("Enemy"));
    SceneObject& holder = world.CreateObject("Holder");
    holder.SetLayer(Layers::NameToLayer("UI"));
    SceneObject* copy = Clone(*plain, &holder.Node());
    SceneObject* reference = ThroughJson(*plain, &holder.Node());
    ASSERT_TRUE(copy && reference);
    EXPECT_EQ(copy->Node().Parent(), &holder.Node());
    EXPECT_EQ(copy->Layer(), Layers::NameToLayer("Enemy"));
    EXPECT_EQ(reference->Layer(), copy->Layer());
}

TEST_F(CloneTest, StateThatLivesOnlyAtRunTimeIsNotCopied) {
    SceneObject* top = Place(kProbeTree);
    ASSERT_TRUE(top);
    auto* p = top->GetComponent<Probe>();
    p->hits = 9;
    p->value = 11;
    auto* box = Child(*top, "B")->GetComponent<Box>();
    box->size = Vec3(1, 2, 5);  // set in code: the derived volume is stale on the original
    ASSERT_EQ(p->reads, 1);

    SceneObject* copy = Clone(*top);
    ASSERT_TRUE(copy);
    auto* cp = copy->GetComponent<Probe>();
    EXPECT_EQ(p->reads, 1) << "writing the original is not a read";
    EXPECT_EQ(cp->reads, 1);
    EXPECT_EQ(cp->hits, 0);
    EXPECT_EQ(cp->value, 11);
    // Every field, references included, is set before any copy wakes.
    EXPECT_EQ(cp->valueAtAwake, 11);
    EXPECT_EQ(cp->peerAtAwake, Child(*copy, "B")->GetComponent<Probe>());
    // B is inactive: its probe has not woken, on the original nor on the copy.
    EXPECT_EQ(Child(*copy, "B")->GetComponent<Probe>()->valueAtAwake, -1);
    auto* cbox = Child(*copy, "B")->GetComponent<Box>();
    EXPECT_EQ(cbox->size, Vec3(1, 2, 5));
    EXPECT_EQ(cbox->volume, 10.0f) << "rebuilt from the fields as they are read";
}

// Floats that are not finite, the sign of zero, a value of an enum without a name and bytes
// a text would mangle: a copy holds exactly what the original holds (the data round trip
// refuses the first and the third).
TEST_F(CloneTest, ValuesWithoutATextFormCopyExactly) {
    SceneObject& o = world.CreateObject("Extremes");
    auto& x = o.AddComponent<Extremes>();
    x.inf = -std::numeric_limits<float>::infinity();
    x.nan = std::numeric_limits<float>::quiet_NaN();
    x.negZero = -0.0f;
    x.tiny = std::numeric_limits<float>::denorm_min();
    x.big = std::numeric_limits<double>::max();
    x.lowest = std::numeric_limits<int64_t>::min();
    x.highest = std::numeric_limits<uint64_t>::max();
    x.shade = static_cast<Shade>(5);
    x.bytes = std::string("a\0b\xff", 4);
    x.corners = {Vec4(1, 2, 3, 4), Vec4(0.1f, -0.2f, 1e-30f, 3e38f)};
    x.q = glm::normalize(Quat(0.1f, 0.7f, -0.3f, 0.2f));
    SceneObject* copy = Clone(o);
    ASSERT_TRUE(copy) << LoggedOrEmpty();
    auto* c = copy->GetComponent<Extremes>();
    EXPECT_EQ(c->inf, x.inf);
    EXPECT_TRUE(std::isnan(c->nan));
    EXPECT_TRUE(std::signbit(c->negZero));
    EXPECT_EQ(c->tiny, x.tiny);
    EXPECT_EQ(c->big, x.big);
    EXPECT_EQ(c->lowest, x.lowest);
    EXPECT_EQ(c->highest, x.highest);
    EXPECT_EQ(c->shade, x.shade);
    EXPECT_EQ(c->bytes, x.bytes);
    EXPECT_EQ(c->corners, x.corners);
    EXPECT_EQ(c->q, x.q) << "exact, not through Euler angles";
}

TEST_F(CloneTest, ARefusedCopyLeavesNothingBehind) {
    Log::SetEcho(false);
    SceneObject* top = Place(kProbeTree);
    ASSERT_TRUE(top);
    world.StepFrames(1);
    const size_t objects = world.ObjectCount();

    // A component type the registry does not know.
    SceneObject* b = Child(*top, "B");
    b->AddComponent<Unlisted>();
    EXPECT_FALSE(Clone(*top));
    EXPECT_NE(LoggedOrEmpty().find("\"CloneTest::Unlisted\" on \"B\" is not registered"), std::string::npos)
        << LoggedOrEmpty();
    world.StepFrames(1);
    EXPECT_EQ(world.ObjectCount(), objects);
    world.Destroy(*b->GetComponent<Unlisted>());
    world.StepFrames(1);

    // A list that refuses, when read, what the original holds: the partial copy goes.
    auto& picky = Child(*top, "A")->AddComponent<Picky>();
    picky.even = 3;
    Log::Clear();
    EXPECT_FALSE(Clone(*top));
    const std::string line = LoggedOrEmpty();
    EXPECT_NE(line.find("cannot clone \"Top\""), std::string::npos) << line;
    EXPECT_NE(line.find("even must be even"), std::string::npos) << line;
    world.StepFrames(1);
    EXPECT_EQ(world.ObjectCount(), objects);

    picky.even = 4;
    EXPECT_TRUE(Clone(*top));
    // A destroyed original is refused.
    world.DestroyImmediate(*b);
    EXPECT_FALSE(Clone(*b));
    Log::SetEcho(true);
}

// A copy that clones part of itself as it wakes: references already point into the copy.
TEST_F(CloneTest, ACopyMayCloneWhileItWakes) {
    SceneObject* top = Place(R"({"id": "top", "name": "Top", "active": false, "components": [
        {"type": "CloneTest::Cloner", "fields": {"what": {"ref": "seed"}}}],
        "children": [{"id": "seed", "name": "Seed", "components": [
          {"type": "CloneTest::Probe", "fields": {"value": 5, "peer": {"ref": "seed"}}}]}]})");
    ASSERT_TRUE(top);
    SceneObject* copy = Clone(*top);
    ASSERT_TRUE(copy);
    copy->SetActive(true);
    auto* cloner = copy->GetComponent<Cloner>();
    ASSERT_TRUE(cloner->made);
    EXPECT_NE(cloner->made, Child(*copy, "Seed"));
    EXPECT_EQ(cloner->what.Get(), Child(*copy, "Seed"));
    auto* made = cloner->made->GetComponent<Probe>();
    EXPECT_EQ(made->value, 5);
    EXPECT_EQ(made->peer.Get(), made);
}

}  // namespace clonetest
