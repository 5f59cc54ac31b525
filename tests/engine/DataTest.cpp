/*
 * Checks that templates, data assets and scenes written as JSON become live objects with the right
 * fields and references, that objects can be written back and cloned, and that faulty content is
 * refused with a message naming the place. The usual path goes from Resources::Load or
 * Template::FromText to a template, through World::Instantiate to objects, and then to checks on
 * those objects or on the lines in Log. Resources, Log, Layers and the registered types are shared
 * by the whole process, so tests that change the root, the echo or the check mode set it back at
 * their end. The suites on limits generate their input, partly as files in a temporary folder
 * named after the process id.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "tests/engine/DataTestComponents.h"

using namespace engine;
using namespace datatest;
using nlohmann::json;

namespace {

class DataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Types have to be known before any file names them. The log and the events are cleared
        // last, so nothing from the setup counts in a test.
        RegisterTestTypes();
        Resources::SetRoot(FixtureRoot());
        Log::Clear();
        Events().clear();
    }
    // Resources remembers what it loaded and what it refused. Dropping that keeps one test from
    // being served, or silenced, by the loads of another.
    void TearDown() override { Resources::Clear(); }

    SceneObject* Spawn(const char* path) {
        auto t = Resources::Load<Template>(path);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. A
        // failed load is recorded and null returned, so callers assert on the pointer.
        EXPECT_TRUE(t) << path;
        return t ? world.Instantiate(*t) : nullptr;
    }
    World world;
};

SceneObject* Child(SceneObject& o, std::string_view name) {
    SceneNode* n = o.Node().FindChild(name);
    // Null when there is no such child, which callers must check or know not to happen.
    return n ? &n->Object() : nullptr;
}

bool Near(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, hence the absolute value. The tolerance lets two rotations
    // differ by about 0.16 degrees.
    return std::abs(glm::dot(a, b)) > 1 - 1e-6f;
}

// Every field kind as read from Templates/AllKinds.json.
void ExpectAuthoredValues(SceneObject& holder) {
    // Takes the holder as a parameter and finds its targets from there, so the same checks serve
    // the first instance and the one read back from written JSON. A failing ASSERT leaves only
    // this helper; the calling test goes on.
    auto* k = holder.GetComponent<AllKinds>();
    ASSERT_TRUE(k);
    SceneObject* target = Child(holder, "Target");
    ASSERT_TRUE(target);
    auto markers = target->GetComponents<Marker>();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_TRUE(k->b);
    EXPECT_EQ(k->i, -42);
    EXPECT_EQ(k->big, 9000000000LL);
    EXPECT_EQ(k->mask, 4294967295u);
    // Compared exactly: the number must be read to the float nearest 0.1, with no tolerance.
    EXPECT_EQ(k->f, 0.1f);
    EXPECT_EQ(k->d, 0.123456789012345);
    EXPECT_EQ(k->s, "hello \"world\"");
    EXPECT_EQ(k->v2, Vec2(1.5f, -2));
    EXPECT_EQ(k->v3, Vec3(1, 2, 3));
    EXPECT_EQ(k->v4, Vec4(1, 2, 3, 4));
    EXPECT_TRUE(Near(k->q, EulerToQuat(Vec3(27, 180, 0))));
    EXPECT_EQ(k->c, Color(1, 128 / 255.0f, 0, 64 / 255.0f));
    EXPECT_EQ(k->c3, Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(k->mood, Mood::Angry);
    EXPECT_EQ(k->ints, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(k->points, (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}}));
    EXPECT_EQ(k->flags, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(k->wave, (Wave{5, 0.5f}));
    EXPECT_EQ(k->waves, (std::vector<Wave>{{1, 0}, {2, 1.25f}}));
    EXPECT_EQ(k->obj.Get(), target);
    EXPECT_EQ(k->node.Get(), &target->Node());
    // The number after # counts from zero among the components of that type, so #1 is the second
    // Marker.
    EXPECT_EQ(k->marker.Get(), markers[1]);  // "Test::Marker#1"
    // A reference typed by a base class and without an index takes the first component that fits.
    EXPECT_EQ(k->anyBehaviour.Get(), markers[0]);
    ASSERT_EQ(k->markers.size(), 3u);
    EXPECT_EQ(k->markers[0].Get(), markers[0]);
    // An empty reference keeps its place in the list, so the entry behind it is still at index 2.
    EXPECT_FALSE(k->markers[1]);
    EXPECT_EQ(k->markers[2].Get(), holder.GetComponent<Marker>());
    // Equality of pointers: the field shares the asset that Resources hands out and does not hold
    // a copy.
    EXPECT_EQ(k->tmpl, Resources::Load<Template>("Templates/Car"));
    ASSERT_TRUE(k->level);
    EXPECT_EQ(k->level->number, 1);
    ASSERT_EQ(k->onClick.calls.size(), 1u);
    EXPECT_EQ(k->onClick.calls[0].target.Get(), markers[0]);
    EXPECT_EQ(k->onClick.calls[0].call, "Ping");
    // Object header and node.
    EXPECT_EQ(holder.Name(), "Holder");
    EXPECT_EQ(holder.Tag(), "Player");
    EXPECT_EQ(holder.Layer(), Layers::NameToLayer("Enemy"));
    EXPECT_EQ(holder.Node().LocalPosition(), Vec3(1, 2, 3));
    EXPECT_TRUE(Near(holder.Node().LocalRotation(), EulerToQuat(Vec3(0, 90, 0))));
    EXPECT_EQ(holder.Node().LocalScale(), Vec3(2));
    // An inactive object and a disabled component differ from the defaults, so a reader or writer
    // that dropped either flag would be noticed.
    EXPECT_FALSE(target->ActiveSelf());
    EXPECT_FALSE(holder.GetComponent<Marker>()->Enabled());
    EXPECT_EQ(holder.GetComponent<Marker>()->value, 7);
}

TEST_F(DataTest, EveryFieldKindReadsWritesAndReadsBackEqual) {
    SceneObject* first = Spawn("Templates/AllKinds");
    ASSERT_TRUE(first);
    ExpectAuthoredValues(*first);

    json written;
    // The way round is file, object, JSON, template, object, JSON. The second object must pass the
    // same checks as the first.
    ASSERT_TRUE(Template::ToJson(*first, written));
    auto again = Template::FromJson(written, "written");
    ASSERT_TRUE(again) << written.dump(2);
    SceneObject* second = world.Instantiate(*again);
    ASSERT_TRUE(second);
    ExpectAuthoredValues(*second);

    json rewritten;
    ASSERT_TRUE(Template::ToJson(*second, rewritten));
    // Comparing the two written forms also covers whatever ExpectAuthoredValues does not list.
    EXPECT_EQ(written, rewritten);
    // Floats are written in their shortest form, not as widened doubles.
    EXPECT_EQ(written["root"]["components"][0]["fields"]["f"].dump(), "0.1");
}

TEST_F(DataTest, BoundCallsReachLiveTargetsAndWarnOnUnknownNames) {
    SceneObject* holder = Spawn("Templates/AllKinds");
    ASSERT_TRUE(holder);
    auto* k = holder->GetComponent<AllKinds>();
    Marker* target = Child(*holder, "Target")->GetComponents<Marker>()[0];
    k->onClick.Invoke();
    EXPECT_EQ(target->pings, 1);
    // Adds a second call with a name Marker does not register. The first one must still go
    // through, so pings rises from 1 to 2 while the new one only leaves a warning.
    k->onClick.calls.push_back({Ref<Behaviour>(target), "Pong"});
    k->onClick.Invoke();
    EXPECT_EQ(target->pings, 2);
    EXPECT_NE(LoggedLine("no named call \"Pong\""), "");
    world.DestroyImmediate(*Child(*holder, "Target"));
    k->onClick.Invoke();  // targets gone: nothing to call, nothing to crash
    // Calls whose target is gone are skipped but stay in the list.
    EXPECT_EQ(k->onClick.calls.size(), 2u);
}

TEST_F(DataTest, TemplateInstancesTakeOverridesAndNest) {
    SceneObject* convoy = Spawn("Templates/Convoy");
    ASSERT_TRUE(convoy);
    SceneObject* car1 = Child(*convoy, "car1");
    SceneObject* car2 = Child(*convoy, "Second car");
    SceneObject* lead = Child(*convoy, "Lead");
    ASSERT_TRUE(car1 && car2 && lead);

    // The plain instance is the template as authored; ids are scoped per instance.
    EXPECT_EQ(car1->GetComponent<Marker>()->value, 10);
    // Both cars bring the same ids from one template, so this finds car1's own Siren only if ids
    // are looked up within the instance.
    EXPECT_EQ(car1->GetComponent<Marker>()->buddy.Get(), Child(*car1, "Siren"));
    EXPECT_EQ(car1->Node().LocalPosition(), Vec3(0, 0.5f, 0));

    // Node override merges: position replaced, authored rotation and scale kept.
    EXPECT_EQ(car2->Node().LocalPosition(), Vec3(5, 0, 0));
    EXPECT_TRUE(Near(car2->Node().LocalRotation(), EulerToQuat(Vec3(0, 45, 0))));
    EXPECT_EQ(car2->Node().LocalScale(), Vec3(2));
    // Root component override resolves its reference in the outer file; added component.
    auto rootMarkers = car2->GetComponents<Marker>();
    ASSERT_EQ(rootMarkers.size(), 2u);
    // The override touched only the reference; the value 10 is still the one from the template.
    EXPECT_EQ(rootMarkers[0]->value, 10);
    EXPECT_EQ(rootMarkers[0]->buddy.Get(), lead);
    EXPECT_EQ(rootMarkers[1]->value, 3);
    // Inner object overrides.
    SceneObject* siren = Child(*car2, "Quiet siren");
    ASSERT_TRUE(siren);
    EXPECT_FALSE(siren->ActiveSelf());
    EXPECT_FALSE(siren->GetComponent<Marker>()->Enabled());
    EXPECT_EQ(siren->GetComponent<Marker>()->value, 99);
    // The same merging holds for an inner object: the scale is overridden and the position kept.
    EXPECT_EQ(Child(*car2, "Wheel")->Node().LocalScale(), Vec3(3));
    EXPECT_EQ(Child(*car2, "Wheel")->Node().LocalPosition(), Vec3(1, 0, 0));
    // Added child after the template's own children.
    ASSERT_EQ(car2->Node().ChildCount(), 3);
    EXPECT_EQ(car2->Node().Child(2)->Object().Name(), "Flag");
    // A path reference into an instance.
    EXPECT_EQ(convoy->GetComponent<Marker>()->buddy.Get(), siren);

    // A template holding a template holding templates; the override reaches two levels down.
    SceneObject* parade = Spawn("Templates/Parade");
    ASSERT_TRUE(parade);
    // The path uses the names given by the overrides in Convoy, so those must already be in force
    // when Parade's own override is applied.
    SceneObject* inner = Child(*Child(*Child(*parade, "convoy"), "Second car"), "Quiet siren");
    ASSERT_TRUE(inner);
    // Convoy sets this value to 99, as checked above, and Parade sets it again: the outermost file
    // wins.
    EXPECT_EQ(inner->GetComponent<Marker>()->value, 123);
}

TEST_F(DataTest, InstantiateWakesParentsFirstWithFieldsAlreadySet) {
    auto t = Resources::Load<Template>("Templates/Convoy");
    ASSERT_TRUE(t);
    SceneObject* convoy = world.Instantiate(*t);
    ASSERT_TRUE(convoy);
    // Parents come before children, and each component gets Awake and OnEnable together. Second
    // car appears twice because it carries two Markers; its siren is inactive and so is missing
    // from the list.
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"Convoy:Awake", "Convoy:OnEnable", "car1:Awake", "car1:OnEnable",
                                        "Siren:Awake", "Siren:OnEnable", "Second car:Awake",
                                        "Second car:OnEnable", "Second car:Awake", "Second car:OnEnable"}));
    // Inactive objects are left out of this search, so the loop meets just the Markers that have
    // been woken. Each noted its fields in Awake, and equality with the present fields shows they
    // were set by then.
    for (Marker* m : convoy->GetComponentsInChildren<Marker>()) {
        EXPECT_TRUE(m->IsActiveAndEnabled());
        EXPECT_EQ(m->valueAtAwake, m->value);
        EXPECT_EQ(m->buddyAtAwake, static_cast<bool>(m->buddy));
    }
    // The buddy is an object two levels further down that wakes later, so references must be bound
    // across the whole tree before the first Awake.
    EXPECT_TRUE(convoy->GetComponent<Marker>()->buddyAtAwake);
}

TEST_F(DataTest, InstantiateAtAPoseKeepsTheAuthoredScale) {
    auto t = Resources::Load<Template>("Templates/Car");
    ASSERT_TRUE(t);
    SceneObject& parent = world.CreateObject("parent");
    parent.Node().SetPosition(Vec3(10, 0, 0));
    const Quat rot = EulerToQuat(Vec3(0, 30, 0));
    // The pose is meant in world space: under a parent at x = 10 the car must stand at x = 1,
    // which is local x = -9.
    SceneObject* car = world.Instantiate(*t, Vec3(1, 2, 3), rot, &parent.Node());
    ASSERT_TRUE(car);
    EXPECT_EQ(car->Node().Parent(), &parent.Node());
    EXPECT_LT(glm::length(car->Node().Position() - Vec3(1, 2, 3)), 1e-5f);
    EXPECT_TRUE(Near(car->Node().Rotation(), rot));
    EXPECT_EQ(car->Node().LocalScale(), Vec3(2));
    // Without a pose the authored local pose is kept under the parent.
    SceneObject* plain = world.Instantiate(*t, &parent.Node());
    EXPECT_EQ(plain->Node().LocalPosition(), Vec3(0, 0.5f, 0));
    EXPECT_TRUE(Near(plain->Node().LocalRotation(), EulerToQuat(Vec3(0, 45, 0))));
}

// Checking content names every fault of a file, each at its place; a normal load stops at the
// first. Both refuse the file.
TEST_F(DataTest, CheckModeReportsEveryFaultOfAFile) {
    // Spreads faults over several objects and over the kinds of place a file has: keys, component
    // types, layers, fields, bound calls and references. A reader that stopped at a broken object
    // would miss those after it.
    const char* text = R"({"root": {"id": "top", "colour": "red", "children": [
        {"id": "target", "components": [{"type": "Test::Marker", "fields": {"_value": "seven"}}]},
        {"components": [{"type": "Test::NoSuchThing"}]},
        {"layer": "Nowhere", "components": [{"type": "Test::AllKinds", "fields": {
            "mood": "Sulky", "v3": [1, 2], "bogus": 1,
            "onClick": [{"target": {"ref": "target", "component": "Test::Marker"}, "call": "Pong"}],
            "obj": {"ref": "nobody"}}}]}]}})";
    // A message is the name passed to FromText, the path to the fault inside the JSON and the
    // cause. The first entry is also the fault that a normal load meets first.
    const std::vector<std::string> faults = {
        "check: /root/colour: unknown key \"colour\"",
        "check: /root/children/0/components/0/fields/_value: expected an integer, got a string",
        "check: /root/children/1/components/0/type: unknown component type \"Test::NoSuchThing\"",
        "check: /root/children/2/layer: unknown layer \"Nowhere\"",
        "check: /root/children/2/components/0/fields/mood: unknown name \"Sulky\"",
        "check: /root/children/2/components/0/fields/v3: expected an array of 3 numbers",
        "check: /root/children/2/components/0/fields/bogus: unknown field \"bogus\"",
        "check: /root/children/2/components/0/fields/onClick/0/call: Test::Marker has no named call \"Pong\" "
        "(it has: Ping",
        "check: /root/children/2/components/0/fields/obj: dangling reference: no object with id \"nobody\"",
    };
    // Expected errors are kept off the console here and in the tests below; the lines are still
    // recorded in Log.
    Log::SetEcho(false);
    Resources::SetCheckMode(true);
    EXPECT_FALSE(Template::FromText(text, "check"));
    // The mode is global, so it is switched off directly after the one call that needs it.
    Resources::SetCheckMode(false);
    for (const std::string& f : faults)
        EXPECT_EQ(Log::Count(f), 1u) << f << "\n" << Log::Text();
    // The exact number matters: one fault must not draw further messages after it, for example
    // from the fields of a component whose type is unknown.
    EXPECT_EQ(Log::Lines().size(), faults.size()) << Log::Text();

    Log::Clear();
    EXPECT_FALSE(Template::FromText(text, "check"));
    EXPECT_EQ(Log::Lines().size(), 1u) << Log::Text();
    EXPECT_TRUE(Log::Contains(faults[0])) << Log::Text();
    // Outside checks an unknown call name is left to the warning when the call runs.
    auto unchecked = Template::FromText(R"({"root": {"id": "m", "components": [{"type": "Test::Marker"},
        {"type": "Test::AllKinds", "fields": {"onClick": [{"target": {"ref": "m", "component": "Test::Marker"}, "call": "Pong"}]}}]}})",
                                        "unchecked");
    EXPECT_TRUE(unchecked) << Log::Text();
    Log::SetEcho(true);
}

struct EnumCase {
    const char* name;
    // It is pasted into the text as it stands, so a string brings its own quotes: "\"angry\""
    // becomes a JSON string, "3" a number.
    const char* mood;                    // the JSON value of the field
    std::vector<std::string> fragments;  // all in the logged message
};

// Enum fields take a name from their type's list: anything else is refused with the place and
// the names allowed, and a value with no name cannot be written back.
TEST_F(DataTest, EnumFieldsAreWrittenByName) {
    Log::SetEcho(false);
    // 3 is the value of Angry, so the message can suggest the name to write; 1 belongs to no name
    // and gets the list instead.
    const EnumCase cases[] = {
        {"unknown name",
         "\"Furious\"",
         {"enum: /root/components/0/fields/mood", "unknown name \"Furious\"", "one of: Calm, Angry"}},
        {"wrong case", "\"angry\"", {"unknown name \"angry\"", "one of: Calm, Angry"}},
        {"number of a value", "3", {"/fields/mood", "got the number 3", "write \"Angry\""}},
        {"number of no value", "1", {"/fields/mood", "got the number 1", "one of: Calm, Angry"}},
        {"another kind", "true", {"/fields/mood", "expected a name", "got a boolean"}},
    };
    for (const EnumCase& c : cases) {
        // Adds the case name to any failure inside the loop, which would otherwise show only the
        // shared line.
        SCOPED_TRACE(c.name);
        Log::Clear();
        EXPECT_FALSE(Template::FromText(
            std::string(R"({"root": {"components": [{"type": "Test::AllKinds", "fields": {"mood": )") +
                c.mood + "}}]}}",
            "enum"));
        for (const std::string& f : c.fragments)
            EXPECT_TRUE(Log::Contains(f)) << f << "\n" << Log::Text();
    }
    Log::SetEcho(true);
    auto ok = Template::FromText(
        R"({"root": {"components": [{"type": "Test::AllKinds", "fields": {"mood": "Angry"}}]}})", "enum");
    ASSERT_TRUE(ok);
    SceneObject* o = world.Instantiate(*ok);
    ASSERT_TRUE(o);
    auto* k = o->GetComponent<AllKinds>();
    EXPECT_EQ(k->mood, Mood::Angry);
    json written;
    ASSERT_TRUE(Template::ToJson(*o, written));
    EXPECT_EQ(written["root"]["components"][0]["fields"]["mood"], "Angry");
    // A clone copies the value itself; writing a value without a name is a fault, not a number.
    SceneObject* copy = Clone(*o);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetComponent<AllKinds>()->mood, Mood::Angry);
    // A value that no name in the list stands for can be set from code. Writing must then fail,
    // since a number would be refused on reading.
    k->mood = static_cast<Mood>(7);
    Log::SetEcho(false);
    EXPECT_FALSE(Template::ToJson(*o, written));
    Log::SetEcho(true);
}

// An object without a layer takes its parent's, through templates too; one with a layer keeps it.
TEST_F(DataTest, ObjectsWithoutALayerTakeTheirParents) {
    // Built from text for the placements in code further down. The same content goes to disk as
    // well, because a template key in a file is looked up under the content root.
    auto inner =
        Template::FromText(R"({"root": {"name": "Inner", "children": [{"name": "Leaf"}]}})", "inner");
    ASSERT_TRUE(inner);
    // The process id keeps test processes that run side by side out of each other's folders.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vellicor-layer-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Templates");
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before anything loads it.
    std::ofstream(root / "Templates" / "Inner.json")
        << R"({"root": {"name": "Inner", "children": [{"name": "Leaf"}]}})";
    Resources::SetRoot(root);
    auto outer = Template::FromText(R"({"root": {"name": "Top", "layer": "UI", "children": [
        {"name": "Plain", "children": [{"name": "Deep"}]},
        {"name": "Own", "layer": "Enemy", "children": [{"name": "UnderOwn"}]},
        {"template": "Templates/Inner", "id": "asIs"},
        {"template": "Templates/Inner", "id": "moved", "layer": "Player"}]}})",
                                    "outer");
    ASSERT_TRUE(outer);
    SceneObject* top = world.Instantiate(*outer);
    ASSERT_TRUE(top);
    const int ui = Layers::NameToLayer("UI");
    // Follows a path one name at a time from top. For "Plain/Deep" it takes [0, 5), goes on at 6,
    // takes [6, 10) and stops because 11 is past the end. A name that is not found gives -1, which
    // is no layer.
    auto layerOf = [&](std::string_view path) {
        SceneNode* n = &top->Node();
        for (size_t start = 0; n && start <= path.size();) {
            const size_t slash = std::min(path.find('/', start), path.size());
            n = n->FindChild(path.substr(start, slash - start));
            start = slash + 1;
        }
        return n ? n->Object().Layer() : -1;
    };
    EXPECT_EQ(top->Layer(), ui);
    EXPECT_EQ(layerOf("Plain"), ui);
    EXPECT_EQ(layerOf("Plain/Deep"), ui);
    EXPECT_EQ(layerOf("Own"), Layers::NameToLayer("Enemy"));
    EXPECT_EQ(layerOf("Own/UnderOwn"), Layers::NameToLayer("Enemy"));
    EXPECT_EQ(layerOf("asIs/Leaf"), ui);
    EXPECT_EQ(layerOf("moved"), Layers::NameToLayer("Player"));
    // A layer set on the instance reaches the objects inside the template, as long as they name
    // none of their own.
    EXPECT_EQ(layerOf("moved/Leaf"), Layers::NameToLayer("Player"));
    // Placed under a parent in code, a root without a layer takes that parent's.
    SceneObject& holder = world.CreateObject("holder");
    holder.SetLayer(Layers::NameToLayer("Ground"));
    SceneObject* placed = world.Instantiate(*inner, &holder.Node());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->Layer(), Layers::NameToLayer("Ground"));
    EXPECT_EQ(placed->Node().FindChild("Leaf")->Object().Layer(), Layers::NameToLayer("Ground"));
    // With neither a layer nor a parent the object lands on layer 0.
    EXPECT_EQ(world.Instantiate(*inner)->Layer(), 0);
    Resources::SetRoot(FixtureRoot());
    std::filesystem::remove_all(root);
}

TEST_F(DataTest, CloneRemapsInnerReferencesAndKeepsOuterOnes) {
    SceneObject* original = Spawn("Templates/AllKinds");
    ASSERT_TRUE(original);
    SceneObject& outsider = world.CreateObject("outsider");
    Marker& outsideMarker = outsider.AddComponent<Marker>();
    auto* k = original->GetComponent<AllKinds>();
    // The changes are made on the live object, so a clone built from the loaded template would
    // miss them.
    k->i = 5;  // live changes are what gets copied
    k->q = EulerToQuat(Vec3(12.3f, 45.6f, 78.9f));
    // Becomes entry 3 and points outside the copied tree. Entry 2 points at the holder's own
    // Marker, so one list holds both a reference to be remapped and one to be kept.
    k->markers.push_back(Ref<Marker>(&outsideMarker));
    original->Node().SetLocalRotation(EulerToQuat(Vec3(1, 2, 3)));

    SceneObject* copy = Clone(*original);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, original);
    auto* ck = copy->GetComponent<AllKinds>();
    SceneObject* copyTarget = Child(*copy, "Target");
    ASSERT_TRUE(ck && copyTarget);
    EXPECT_EQ(ck->i, 5);
    // Exact equality and not Near: the rotation must be copied as it is, without a detour through
    // Euler angles that would change its last digits.
    EXPECT_EQ(ck->q, k->q);
    EXPECT_EQ(copy->Node().LocalRotation(), original->Node().LocalRotation());
    EXPECT_EQ(ck->obj.Get(), copyTarget);
    EXPECT_EQ(ck->marker.Get(), copyTarget->GetComponents<Marker>()[1]);
    EXPECT_EQ(ck->markers[2].Get(), copy->GetComponent<Marker>());
    EXPECT_EQ(ck->markers[3].Get(), &outsideMarker);
    EXPECT_EQ(ck->onClick.calls[0].target.Get(), copyTarget->GetComponents<Marker>()[0]);
    // Assets are shared between original and clone, unlike the objects, which are remapped.
    EXPECT_EQ(ck->tmpl, k->tmpl);
    EXPECT_EQ(ck->level, k->level);
    EXPECT_FALSE(copyTarget->ActiveSelf());
    // The original is untouched.
    EXPECT_EQ(k->obj.Get(), Child(*original, "Target"));

    // A clone at a pose keeps the original's scale.
    SceneObject* placed = Clone(*original, Vec3(0, 5, 0), Quat(1, 0, 0, 0));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->Node().Position(), Vec3(0, 5, 0));
    EXPECT_EQ(placed->Node().LocalScale(), Vec3(2));
}

TEST_F(DataTest, DataAssetsLoadOnceWithTheirFields) {
    auto level = Resources::Load<TestLevel>("Levels/Level_1");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->number, 1);
    EXPECT_EQ(level->AssetPath(), "Levels/Level_1");
    EXPECT_EQ(level->levelTemplate, Resources::Load<Template>("Templates/Car"));
    EXPECT_EQ(level->waves, (std::vector<Wave>{{3, 0.5f}}));
    // One asset, whether asked for with or without the extension or through its base class. The
    // pointers are equal, so the file was not turned into a second object.
    EXPECT_EQ(Resources::Load<TestLevel>("Levels/Level_1.json"), level);
    EXPECT_EQ(Resources::Load<DataAsset>("Levels/Level_1"), level);
}

TEST_F(DataTest, AnAssetFieldMayNameTheTemplateItBelongsTo) {
    auto spawner = Resources::Load<Template>("Templates/SelfSpawner");
    ASSERT_TRUE(spawner);
    SceneObject* o = world.Instantiate(*spawner);
    ASSERT_TRUE(o);
    // A field may point back at a file that is still being loaded. That is no cycle of the kind
    // refused in Bad/Cycle, where a template contains itself as a child and could not be expanded
    // to an end.
    EXPECT_EQ(o->GetComponent<AllKinds>()->tmpl, spawner);
}

TEST_F(DataTest, AssetsThatBorrowedABrokenAssetAreNotKept) {
    Log::SetEcho(false);
    // CycleA names CycleB, which names CycleA back while CycleA is still loading; CycleA then
    // fails on a later field. CycleB must not survive holding the broken CycleA.
    EXPECT_FALSE(Resources::Load<Template>("Bad/CycleA"));
    EXPECT_FALSE(Resources::Load<Template>("Bad/CycleB"));
    // CycleB must be refused at the field that names CycleA. LoggedLine gives an empty string when
    // no line matches.
    EXPECT_NE(LoggedLine("Bad/CycleB.json: /root/components/0/fields/tmpl"), "");
    Log::SetEcho(true);
}

struct BadCase {
    const char* path;
    // The type the file is asked for as. It decides the outcome: Templates/Car is a sound template
    // and is refused only when loaded as a level.
    enum Kind { AsTemplate, AsLevel } kind;
    std::vector<std::string> fragments;  // all in one logged message
};

TEST_F(DataTest, BadDataIsRejectedWithOneClearMessage) {
    // Setting SHOWLOG in the environment prints the messages, which helps when wording them.
    Log::SetEcho(getenv("SHOWLOG") != nullptr);
    const BadCase cases[] = {
        {"Bad/Missing", BadCase::AsTemplate, {"Bad/Missing.json", "missing file"}},
        {"Bad/Malformed", BadCase::AsTemplate, {"Bad/Malformed.json", "malformed JSON at line 5, column 3"}},
        {"Bad/UnknownComponent",
         BadCase::AsTemplate,
         {"Bad/UnknownComponent.json: /root/components/1/type",
          "unknown component type \"Test::NoSuchThing\""}},
        {"Bad/UnknownField",
         BadCase::AsTemplate,
         {"Bad/UnknownField.json: /root/components/0/fields/_speed", "unknown field \"_speed\""}},
        {"Bad/WrongKind",
         BadCase::AsTemplate,
         {"Bad/WrongKind.json: /root/children/0/components/0/fields/v3", "item 1 is a string"}},
        {"Bad/DanglingRef",
         BadCase::AsTemplate,
         {"Bad/DanglingRef.json: /root/components/0/fields/buddy", "no object with id \"nobody\""}},
        {"Bad/WrongComponentRef",
         BadCase::AsTemplate,
         {"Bad/WrongComponentRef.json: /root/components/0/fields/marker", "is not a Test::Marker"}},
        {"Bad/LeavesContent",
         BadCase::AsTemplate,
         {"Bad/LeavesContent.json: /root/components/0/fields/tmpl", "leaves the content folder"}},
        {"Bad/MissingAsset",
         BadCase::AsTemplate,
         {"Bad/MissingAsset.json: /root/components/0/fields/tmpl", "\"Templates/Nowhere\" is missing"}},
        {"Bad/Cycle",
         BadCase::AsTemplate,
         {"Bad/Cycle.json: /root/children/0/template", "template cycle: \"Bad/Cycle\" -> \"Bad/Cycle\""}},
        {"Bad/BadOverride",
         BadCase::AsTemplate,
         {"Bad/BadOverride.json: /root/children/0/overrides/siren/components/Test::Marker/fields/_valu",
          "unknown field"}},
        {"Bad/DataUnknownField",
         BadCase::AsLevel,
         {"Bad/DataUnknownField.json: /fields/waves/0/speed", "unknown field \"speed\""}},
        {"Bad/DataRef", BadCase::AsLevel, {"Bad/DataRef.json: /fields/levelTemplate", "expected an asset"}},
        {"Templates/Car", BadCase::AsLevel, {"Templates/Car.json", "is a template, not a data asset"}},
        {"Levels/Level_1", BadCase::AsTemplate, {"Levels/Level_1.json", "data asset of type Test::Level"}},
        {"Levels/Other", BadCase::AsLevel, {"Levels/Other.json", "is a Test::Other, not a Test::Level"}},
        {"../Outside", BadCase::AsTemplate, {"\"../Outside\" leaves the content folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Log::Clear();
        const bool loaded = c.kind == BadCase::AsTemplate ? Resources::Load<Template>(c.path) != nullptr
                                                          : Resources::Load<TestLevel>(c.path) != nullptr;
        EXPECT_FALSE(loaded);
        bool found = false;
        for (const auto& line : Log::Lines()) {
            // Starts from the level, so a warning with the right words does not count. The
            // fragments must then all be in this one line, not spread over several.
            bool all = line.level == LogLevel::Error;
            for (const auto& f : c.fragments)
                all = all && line.text.find(f) != std::string::npos;
            found = found || all;
        }
        // On failure the last logged line is shown, which usually tells how the wording differs.
        EXPECT_TRUE(found) << (Log::Lines().empty() ? std::string("(nothing logged)")
                                                    : Log::Lines().back().text);
    }
    // A broken file is reported once, not on every load.
    Log::Clear();
    // This file was refused in the loop above. Loading it again must fail without logging,
    // although the log itself was cleared.
    EXPECT_FALSE(Resources::Load<Template>("Bad/UnknownField"));
    EXPECT_TRUE(Log::Lines().empty());
    Log::SetEcho(true);
}

TEST_F(DataTest, InlineJsonIsCheckedLikeFiles) {
    Log::SetEcho(false);
    // A fraction for an integer field is refused instead of being cut to 1. The second argument
    // takes the place of the file name in the message.
    EXPECT_FALSE(
        Template::FromText("{\"root\": {\"components\": [{\"type\": \"Test::Marker\", \"fields\": "
                           "{\"_value\": 1.5}}]}}",
                           "inline"));
    EXPECT_NE(LoggedLine("inline: /root/components/0/fields/_value: expected an integer"), "");
    // Ids must be unique in the whole file, so a child may not repeat the id of its parent. The
    // fault is placed at the later one.
    EXPECT_FALSE(Template::FromText("{\"root\": {\"id\": \"a\", \"children\": [{\"id\": \"a\"}]}}", "dup"));
    EXPECT_NE(LoggedLine("dup: /root/children/0/id: duplicate id \"a\""), "");
    EXPECT_FALSE(Template::FromText("{\"root\": {\"layer\": \"NoSuchLayer\"}}", "layer"));
    EXPECT_NE(LoggedLine("layer: /root/layer: unknown layer"), "");
    EXPECT_FALSE(Template::FromText("{\"root\": {\"node\": {\"positoin\": [0, 0, 0]}}}", "typo"));
    EXPECT_NE(LoggedLine("typo: /root/node/positoin: unknown key"), "");
    Log::SetEcho(true);
    auto ok = Template::FromText(
        "{\"root\": {\"name\": \"n\", \"components\": [{\"type\": \"Test::Marker\"}]}}", "ok");
    ASSERT_TRUE(ok);
    // Everything not written here takes a default, so one object with a name and a bare component
    // is a complete template.
    EXPECT_EQ(ok->RootName(), "n");
    EXPECT_EQ(ok->ObjectCount(), 1u);
}

struct PathCase {
    // A std::string, since one case has a NUL in the middle: the 13 bytes are 10 for Dir/Inside,
    // the NUL and 2 for .x, and a plain C string would end at the NUL.
    std::string path;
    bool ok;
    // Used only when ok is false; it must then be found in the fault.
    const char* fragment;
};

TEST_F(DataTest, ResourcePathsStayInsideTheContentFolder) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("vellicor_paths_" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id would make the symlink calls below
    // throw, as their names would be taken.
    fs::remove_all(base);
    fs::create_directories(base / "content" / "Dir");
    fs::create_directories(base / "elsewhere");
    std::ofstream(base / "content" / "Dir" / "Inside.json") << "{}";
    std::ofstream(base / "elsewhere" / "Secret.json") << "{}";
    // Link and LinkDir point out of the content folder and look harmless as text, so they can be
    // told only by following them. Alias has a relative target, which counts from the link's own
    // folder and so stays inside.
    fs::create_symlink(base / "elsewhere" / "Secret.json", base / "content" / "Link.json");
    fs::create_directory_symlink(base / "elsewhere", base / "content" / "LinkDir");
    fs::create_symlink("Dir/Inside.json", base / "content" / "Alias.json");
    Resources::SetRoot(base / "content");

    // Two dots are allowed for by depth in the third such case: from Dir the first step up is
    // still inside, and the second leaves the folder.
    const PathCase cases[] = {
        {"Dir/Inside", true, ""},
        {"Dir/Inside.json", true, ""},
        {"Alias", true, ""},  // a link that stays inside is fine
        {"", false, "empty"},
        {"/etc/passwd", false, "absolute"},
        {"C:/x", false, "absolute"},
        {"..", false, "leaves the content folder"},
        {"../elsewhere/Secret", false, "leaves the content folder"},
        {"Dir/../../elsewhere/Secret", false, "leaves the content folder"},
        {"Dir\\Inside", false, "backslash"},
        {std::string("Dir/Inside\0.x", 13), false, "NUL"},
        {"Dir//Inside", false, "empty or \".\" segment"},
        {"./Dir/Inside", false, "empty or \".\" segment"},
        {"Link", false, "symbolic link"},
        {"LinkDir/Secret", false, "symbolic link"},
        {"Dir/Nothing", false, "missing file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path file;
        std::string fault;
        EXPECT_EQ(Resources::ResolvePath(c.path, file, fault), c.ok) << fault;
        // The good paths all lead to one file, Alias included, so the result must be the link's
        // target. The expected side is canonical too, since the temporary directory may itself be
        // reached through a link.
        if (c.ok)
            EXPECT_EQ(file, fs::canonical(base / "content" / "Dir" / "Inside.json"));
        else
            EXPECT_NE(fault.find(c.fragment), std::string::npos) << fault;
    }
    fs::remove_all(base);
}

}  // namespace

namespace {

// ---- limits on what content may ask for ----

struct LimitCase {
    const char* name;
    std::string text;   // a template file
    std::string fault;  // the message: location and limit
};

// GoogleTest calls this to print a parameter, so a case shows up by its name and not as the bytes
// of the struct.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Repeat(const std::string& piece, int n, const std::string& separator = "") {
    std::string out;
    // The separator goes before every piece but the first, so Repeat("0", 3, ",") gives 0,0,0 and
    // a count of zero gives an empty string.
    for (int i = 0; i < n; ++i)
        out += (i ? separator : "") + piece;
    return out;
}

// Does not derive from DataTest, so the test body registers the types and clears the log for
// itself. It needs no content root, as the texts are passed in directly.
class ContentLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ContentLimitTest, IsRefusedNamingTheFileTheLocationAndTheLimit) {
    RegisterTestTypes();
    Log::SetEcho(false);
    Log::Clear();
    const LimitCase& c = GetParam();
    // Large numbers fail at different stages. 1e308 is a valid double and is refused on reaching a
    // float field, whose limit is near 3.4e38; 1e999 does not even fit a double, so the JSON
    // parser rejects it.
    EXPECT_FALSE(Template::FromText(c.text, "Templates/Limit.json"));
    ASSERT_EQ(Log::Lines().size(), 1u) << Log::Text();
    EXPECT_NE(Log::Lines()[0].text.find("Templates/Limit.json: " + c.fault), std::string::npos)
        << Log::Lines()[0].text;
    // A message must not repeat the oversized input at length, which here runs to tens of
    // thousands of characters.
    EXPECT_LT(Log::Lines()[0].text.size(), 2100u);
    Log::SetEcho(true);
}

// The positions follow from the text. In NestedArrays 18 characters and two open objects come
// before the brackets, so bracket 599 opens level 601 at column 617. In LongText the name begins
// after 19 characters, and its closing quote is at 19 + 81920 + 1 = 81940. In LongKey it is 11 +
// 2000 + 1 = 2012. The root counts as an object too, so with 20000 children the last one, index
// 19999, is number 20001.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLimitTest,
    ::testing::Values(
        LimitCase{
            "NestedArrays", R"({"root": {"name": )" + std::string(700, '[') + std::string(700, ']') + "}}",
            "line 1, column 617: arrays and objects nested deeper than the limit allows (the limit is 600 "
            "levels)"},
        // The later of two equal keys would replace the first without a word.
        LimitCase{
            "DuplicateKey",
            R"({"root": {"name": "a",)"
            "\n"
            R"( "children": [{"tag": "x", "tag": "y"}]}})",
            "line 2, column 32: duplicate key \"tag\" in one object (each key is written once; the later "
            "one would replace the first)"},
        LimitCase{"LongText", R"({"root": {"name": ")" + std::string(5 << 20 >> 6, 'n') + "\"}}",
                  "line 1, column 81940: a text of 81920 bytes, past the limit of 65536 bytes"},
        LimitCase{"LongKey", R"({"root": {")" + std::string(2000, 'k') + "\": 1}}",
                  "line 1, column 2012: a key of 2000 bytes, past the limit of 1024 bytes"},
        LimitCase{"ManyEntries", R"({"root": {"name": [)" + Repeat("0", 100001, ",") + "]}}",
                  "line 1, column 200021: more entries in one array or object than the limit allows (the "
                  "limit is 100000)"},
        LimitCase{"ManyObjects", R"({"root": {"children": [)" + Repeat("{}", 20000, ",") + "]}}",
                  "/root/children/19999: more than 20000 objects in one file"},
        LimitCase{"ManyComponents",
                  R"({"root": {"components": [)" + Repeat(R"({"type": "Test::Marker"})", 65, ",") + "]}}",
                  "/root/components: more than 64 components on one object (the limit)"},
        LimitCase{"HugePosition", R"({"root": {"node": {"position": [1e308, 0, 0]}}})",
                  "/root/node/position/0: the number 1e+308 is out of range for a float"},
        LimitCase{"HugeScale", R"({"root": {"node": {"scale": -1e39}}})",
                  "/root/node/scale: the number -1e+39 is out of range for a float"},
        LimitCase{"NumberOverflow", R"({"root": {"node": {"scale": 1e999}}})",
                  "malformed JSON at line 1, column 29: number overflow parsing '1e999'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Templates instancing templates multiply; the count is checked before anything is copied.
TEST(DataLimits, TemplatesThatMultiplyPastTheObjectLimitAreRefused) {
    RegisterTestTypes();
    Log::SetEcho(false);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vellicor-limits-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Templates");
    std::ofstream(root / "Templates" / "T0.json") << R"({"root": {}})";
    // Each level holds 30 instances of the one below plus its root, so T0 to T3 come to 1, 31, 931
    // and 27931 objects.
    for (int level = 1; level <= 4; ++level) {
        std::string name = "T";
        name += std::to_string(level);
        name += ".json";
        std::string instance = R"({"template": "Templates/T)";
        instance += std::to_string(level - 1);
        instance += "\"}";
        std::ofstream(root / "Templates" / name)
            << R"({"root": {"children": [)" << Repeat(instance, 30, ",") << "]}}";
    }
    // Past the size limit: refused from its size.
    std::ofstream(root / "Templates" / "Big.json")
        << R"({"root": {"name": ")" << std::string(5 << 20, 'b') << "\"}}";
    // This test has no fixture to set the root for the next one, so it remembers the old value and
    // puts it back.
    const std::filesystem::path previous = Resources::Root();
    Resources::SetRoot(root);
    Log::Clear();
    EXPECT_TRUE(Resources::Load<Template>("Templates/T2"));
    // The root and 21 instances make 1 + 21 x 931 = 19552 objects. The next instance, at index 21,
    // would bring 20483, which is why the fault is placed there.
    EXPECT_FALSE(Resources::Load<Template>("Templates/T3"));
    EXPECT_TRUE(
        Log::Contains("Templates/T3.json: /root/children/21: more than 20000 objects in one file, "
                      "counting those its templates bring (the limit)"))
        << Log::Text();
    EXPECT_FALSE(Resources::Load<Template>("Templates/Big"));
    // 5242880 letters, 19 characters before them and 3 after make 5242902 bytes. The text limit of
    // a single string would also refuse this file, so the message shows that the size was checked
    // first.
    EXPECT_TRUE(Log::Contains("Templates/Big.json: is 5242902 bytes, past the limit of 4194304 bytes"))
        << Log::Text();
    Resources::SetRoot(previous);
    std::filesystem::remove_all(root);
    Log::SetEcho(true);
}

// Chains of templates across files, generated: each file's template holds an instance of the
// next, so a chain costs the sum of its files and nests as deep as all of them together.
struct ChainCase {
    const char* name;
    int files;            // T0 .. T<files-1> instance the next; the last one is a lone object
    int nestedInEach;     // objects nested inside each file above its instance of the next
    int leavesInEach;     // empty objects beside that instance
    const char* refused;  // the file whose load is refused, and the message
    // Parts of messages, and each must be in the log. They may come from different files, since a
    // refusal deep in the chain also breaks the files above it.
    std::vector<std::string> lines;
    const char* loadsAlone;  // a file further down the chain that loads by itself
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class DataChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DataChains, AreRefusedBeforeTheWorkNamingTheChain) {
    const ChainCase& c = GetParam();
    RegisterTestTypes();
    Log::SetEcho(false);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vellicor-chain-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "C");
    for (int i = 0; i < c.files; ++i) {
        // Built by appending: g++ 12 misreports chains of + on strings here.
        std::string object = "{}";
        // The last file names no further template and keeps the plain {}, which ends the chain.
        if (i + 1 < c.files) {
            object.assign(R"({"template": "C/T)").append(std::to_string(i + 1)).append("\"}");
            std::string open, close;
            // Wraps the instance from both sides. With two levels it reads {"children":
            // [{"children": [{"template": "C/T1"}]}]}.
            for (int d = 0; d < c.nestedInEach; ++d) {
                open.append(R"({"children": [)");
                close.append("]}");
            }
            object = open.append(object).append(close);
        }
        // The leaves come after the instance, so the instance stays at index 0, the place the
        // expected messages name.
        if (c.leavesInEach > 0) object.append(",").append(Repeat("{}", c.leavesInEach, ","));
        std::string name = "T";
        name.append(std::to_string(i)).append(".json");
        std::ofstream(root / "C" / name) << R"({"root": {"children": [)" << object << "]}}";
    }
    const std::filesystem::path previous = Resources::Root();
    Resources::SetRoot(root);
    Log::Clear();
    EXPECT_FALSE(Resources::Load<Template>(c.refused));
    // Failure output is cut to 4000 characters, because a long chain can log a message for many of
    // its files.
    for (const std::string& line : c.lines)
        EXPECT_TRUE(Log::Contains(line)) << line << "\n" << Log::Text().substr(0, 4000);
    // A shorter chain, its tail, is within the limits.
    EXPECT_TRUE(Resources::Load<Template>(c.loadsAlone)) << Log::Text().substr(0, 4000);
    Resources::SetRoot(previous);
    std::filesystem::remove_all(root);
    Log::SetEcho(true);
}

// The tails loaded alone stay under the same limits. T200 begins a chain of only 100 files. From
// T1 on, the nesting is about 200 levels. In Quadratic T0 holds 59 x 60 + 61 = 3601 objects, well
// below the 20000 per file, so only the sum over the files can refuse it; from T20 on, that sum is
// about 49,000.
INSTANTIATE_TEST_SUITE_P(
    Limits, DataChains,
    ::testing::Values(
        // Each file loading waits on the next: past the limit the next is not read, so the stack
        // stays bounded however long the chain.
        ChainCase{
            "LongChain",
            300,
            0,
            0,
            "C/T0",
            {"C/T128.json: not loaded: files load each other more than 128 deep (the limit): \"C/T0\" -> "
             "\"C/T1\" -> \"C/T2\" -> \"C/T3\" -> ... (121 more) -> \"C/T125\" -> \"C/T126\" -> "
             "\"C/T127\" -> \"C/T128\"",
             "C/T0.json: /root/children/0/template: template \"C/T1\" is missing or broken"},
            "C/T200"},
        // Nesting counts through the templates: three files of 100 levels each and a leaf are
        // 301 deep.
        ChainCase{
            "DeepThroughTemplates",
            4,
            99,
            0,
            "C/T0",
            {"C/T0.json: /root/children/0/children/0/",
             "objects nest 301 levels deep through the templates \"C/T1\" -> \"C/T2\" -> \"C/T3\", more than "
             "256 (the limit)"},
            "C/T1"},
        // Each file copies the next: 60 files of 60 objects would compile 111,000 objects for
        // the first, refused before the copy that passes the limit.
        ChainCase{"Quadratic",
                  60,
                  0,
                  59,
                  "C/T0",
                  {"more than 100000 objects to compile for this file, counting for each template it "
                   "instances that template's own (the limit): \"C/T0\" -> \"C/T1\" ->"},
                  "C/T20"}),
    [](const auto& info) { return std::string(info.param.name); });

// One signed and one unsigned 64-bit field, to test the upper end of both ranges.
struct Big : engine::Behaviour {
    ENGINE_COMPONENT(Big, "Test::Big")
  public:
    int64_t value = 0;
    uint64_t unsignedValue = 0;
    void Fields(engine::FieldVisitor& v) override {
        // The visitor gets each field with its JSON name, so these strings are the keys used in
        // the documents below.
        v("value", value);
        v("unsignedValue", unsignedValue);
    }
};

// Floats past the 64-bit range, trees nested past any sane depth, and layer names a scene
// gives to the templates it uses.
TEST(DataEdges, OutOfRangeFloatsDeepTreesAndSceneLayers) {
    engine::RegisterEngineComponents();
    engine::Log::Clear();
    using nlohmann::json;
    engine::ComponentRegistry::Register<Big>();
    // The numbers are 2^63 and 2^64, each one past the largest value of its field. Both are exact
    // as doubles, and converting them to the integer type would be undefined, so the range must be
    // checked beforehand.
    for (const char* bad :
         {R"({"value": 9223372036854775808.0})", R"({"unsignedValue": 18446744073709551616.0})"}) {
        // In this notation a list of pairs becomes an object and the extra braces make an array,
        // so components is an array with one object in it.
        const json doc = {
            {"root", {{"components", {{{"type", "Test::Big"}, {"fields", json::parse(bad)}}}}}}};
        EXPECT_FALSE(engine::Template::FromJson(doc, "big")) << bad;
        EXPECT_TRUE(engine::Log::Contains("expected an integer") ||
                    engine::Log::Contains("non-negative integer"))
            << engine::Log::Text();
    }

    json deep = json::object();
    // Wraps the tree 400 times, which gives 401 objects one inside the other, past the limit of
    // 256. The tree is handed over as parsed JSON, so the check cannot be left to the text parser.
    for (int i = 0; i < 400; ++i)
        deep = {{"children", json::array({deep})}};
    engine::Log::Clear();
    EXPECT_FALSE(engine::Template::FromJson({{"root", deep}}, "deep"));
    EXPECT_TRUE(engine::Log::Contains("levels deep")) << engine::Log::Text();

    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vellicor-layers-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Templates");
    std::ofstream(root / "Templates" / "Coin.json") << R"({"root": {"name": "Coin", "layer": "Coins"}})";
    const std::filesystem::path previous = engine::Resources::Root();
    engine::Resources::SetRoot(root);
    // Layer 9 gets its name only in this scene's settings, and Coin.json uses that name. The
    // settings must therefore take effect before the objects are read, or the template would be
    // refused for an unknown layer.
    const json scene = {{"name", "S"},
                        {"settings", {{"layers", {{"9", "Coins"}}}}},
                        {"objects", {{{"template", "Templates/Coin"}}}}};
    engine::Log::Clear();
    EXPECT_TRUE(engine::SceneData::FromJson(scene, "S")) << engine::Log::Text();
    EXPECT_EQ(engine::Layers::NameToLayer("Coins"), 9);
    // Layer names are global, so Coins is removed again before other tests look up layers.
    engine::Layers::Reset();

    // A file asked for as the wrong kind is reported once, however often it is asked for.
    engine::Log::Clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(engine::Resources::Load<engine::DataAsset>("Templates/Coin"));
    EXPECT_EQ(engine::Log::Count("Templates/Coin.json"), 1u) << engine::Log::Text();
    // The old root comes back before the folder is deleted, so Resources is not left pointing at a
    // missing directory.
    engine::Resources::SetRoot(previous);
    std::filesystem::remove_all(root);
}

}  // namespace
