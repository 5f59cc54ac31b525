/*
 * Gives the data tests sample types to fill and inspect, with the helpers they share. A type
 * exposes its data by passing name and member pairs to a FieldVisitor in Fields, so the string
 * there, not the member name, is what data must use. The registries learn of these types when
 * RegisterTestTypes runs. Marker reports its life cycle calls through the list behind Events,
 * which lives as long as the process.
 */
#pragma once
// Components and data assets the data tests read and write.

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"

namespace datatest {

using namespace engine;

enum class Mood : int { Calm = 0, Angry = 3 };
// The parameter is unnamed because only its type matters, to pick this overload. The array is
// static so that a list pointing into it stays valid after the return. Values need not match
// positions: Angry is the second entry but has the value 3.
inline engine::EnumNameList EnumNames(Mood) {
    static constexpr engine::EnumName names[] = {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}};
    return names;
}

struct Wave {
    int count = 0;
    float delay = 0;
    void Fields(FieldVisitor& v) {
        v("count", count);
        v("delay", delay);
    }
    bool operator==(const Wave&) const = default;
};

// Nothing here empties the list, so entries from an earlier test in the same process stay until a
// caller clears them.
inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

class Marker : public Behaviour {
    ENGINE_COMPONENT(Marker, "Test::Marker")
  public:
    Marker() {
        // The callback holds this, so it counts on this very instance and must not be called after
        // the instance is gone.
        RegisterInvokable("Ping", [this] { ++pings; });
    }
    int value = 0;  // data name "_value"
    Ref<SceneObject> buddy;
    int pings = 0;
    // What Awake saw: fields and references are set before any object wakes.
    int valueAtAwake = -1;
    bool buddyAtAwake = false;
    void Fields(FieldVisitor& v) override {
        v("_value", value);
        v("buddy", buddy);
    }
    // With value 5 set beforehand, valueAtAwake becomes 5; if it is still -1, Awake either has not
    // run or saw -1 itself.
    void Awake() override {
        valueAtAwake = value;
        buddyAtAwake = static_cast<bool>(buddy);
        Events().push_back(Object().Name() + ":Awake");
    }
    void OnEnable() override { Events().push_back(Object().Name() + ":OnEnable"); }
};

class TestLevel : public DataAsset {
    ENGINE_DATA_ASSET(TestLevel, "Test::Level")
  public:
    int number = 0;
    Asset<Template> levelTemplate;
    std::vector<Wave> waves;
    void Fields(FieldVisitor& v) override {
        v("number", number);
        v("levelTemplate", levelTemplate);
        v("waves", waves);
    }
};

class OtherData : public DataAsset {
    ENGINE_DATA_ASSET(OtherData, "Test::Other")
};

class AllKinds : public Behaviour {
    ENGINE_COMPONENT(AllKinds, "Test::AllKinds")
  public:
    bool b = false;
    int i = 0;
    int64_t big = 0;
    uint32_t mask = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    // Identity rotation, w first. FieldReferenceTest expects it to be described with three
    // numbers, [0.0,0.0,0.0].
    Quat q{1, 0, 0, 0};
    Color c;
    Color c3;
    Mood mood = Mood::Calm;
    std::vector<int> ints;
    std::vector<Vec3> points;
    // std::vector<bool> hands out proxy objects instead of bool references, so visiting it cannot
    // work exactly as for ints.
    std::vector<bool> flags;
    Wave wave;
    std::vector<Wave> waves;
    Ref<SceneObject> obj;
    Ref<SceneNode> node;
    Ref<Marker> marker;
    Ref<Behaviour> anyBehaviour;
    std::vector<Ref<Marker>> markers;
    Asset<Template> tmpl;
    Asset<TestLevel> level;
    BoundCalls onClick;

    void Fields(FieldVisitor& v) override {
        v("b", b);
        v("i", i);
        v("big", big);
        v("mask", mask);
        v("f", f);
        v("d", d);
        v("s", s);
        v("v2", v2);
        v("v3", v3);
        v("v4", v4);
        v("q", q);
        v("c", c);
        v("c3", c3);
        v("mood", mood);
        v("ints", ints);
        v("points", points);
        v("flags", flags);
        v("wave", wave);
        v("waves", waves);
        v("obj", obj);
        v("node", node);
        v("marker", marker);
        v("anyBehaviour", anyBehaviour);
        v("markers", markers);
        v("tmpl", tmpl);
        v("level", level);
        v("onClick", onClick);
    }
};

// More than one test calls this in the same process, so registering a type again has to be
// harmless.
inline void RegisterTestTypes() {
    ComponentRegistry::Register<Marker>();
    ComponentRegistry::Register<AllKinds>();
    DataAssetRegistry::Register<TestLevel>();
    DataAssetRegistry::Register<OtherData>();
}

inline std::string FixtureRoot() {
    return std::string(VELLICOR_FIXTURES_DIR) + "/data";
}

// The message logged since the last Log::Clear() that mentions `fragment`, or "".
inline std::string LoggedLine(std::string_view fragment) {
    // The first match in the order of Lines wins, and an empty fragment matches the first line
    // there is.
    for (const auto& l : Log::Lines())
        if (l.text.find(fragment) != std::string::npos) return l.text;
    return {};
}

}  // namespace datatest
