// How long does instantiating a 500-object template take (each object with two components
// whose fields include numbers, vectors, a colour and a reference)? And cloning it live?

#include <nlohmann/json.hpp>

#include "bench/Bench.h"

#include "engine/core/World.h"
#include "engine/data/Data.h"

using namespace engine;

namespace {

// Measures the cost of building a large object tree in three ways: from a ready template, by
// cloning a live tree, and by compiling the template itself from JSON. MakeTemplate supplies the
// same tree to all three benchmarks, so the first two figures can be compared per object. The two
// component types exist only to give that tree fields of several kinds to fill.
class Spinner : public Behaviour {
    ENGINE_COMPONENT(Spinner, "Bench::Spinner")
  public:
    float speed = 0;
    Vec3 axis{0, 1, 0};
    Ref<SceneObject> partner;
    // These names are the keys under "fields" in MakeTemplate's JSON; rename both together.
    void Fields(FieldVisitor& v) override {
        v("speed", speed);
        v("axis", axis);
        v("partner", partner);
    }
};

class Tint : public Component {
    ENGINE_COMPONENT(Tint, "Bench::Tint")
  public:
    Color color;
    int order = 0;
    std::string label;
    void Fields(FieldVisitor& v) override {
        v("color", color);
        v("order", order);
        v("label", label);
    }
};

std::string Name(const char* prefix, int n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// A root, 20 groups of 24 objects, each object with two components: 501 objects.
std::shared_ptr<Template> MakeTemplate() {
    // Both types are registered before FromJson, since the JSON names them by their type strings.
    ComponentRegistry::Register<Spinner>();
    ComponentRegistry::Register<Tint>();
    nlohmann::json groups = nlohmann::json::array();
    for (int g = 0; g < 20; ++g) {
        nlohmann::json children = nlohmann::json::array();
        for (int i = 0; i < 24; ++i) {
            // The underscore keeps ids unique: without it, group 1 object 11 and group 11 object 1
            // would both be "o111".
            std::string id = Name("o", g);
            id += '_';
            id += std::to_string(i);
            // Each partner refers to the object's own group, so o3_7 points at g3, an id within
            // the same template.
            children.push_back(
                {{"id", id},
                 {"node", {{"position", {i, g, 0}}, {"rotation", {0, i * 15, 0}}}},
                 {"components",
                  {{{"type", "Bench::Spinner"},
                    {"fields",
                     {{"speed", i * 0.5}, {"axis", {0, 1, 0}}, {"partner", {{"ref", Name("g", g)}}}}}},
                   {{"type", "Bench::Tint"},
                    {"fields", {{"color", "#FF8000"}, {"order", i}, {"label", id}}}}}}});
        }
        // Groups carry a Tint alone, with just its order given.
        groups.push_back({{"id", Name("g", g)},
                          {"components", {{{"type", "Bench::Tint"}, {"fields", {{"order", g}}}}}},
                          {"children", children}});
    }
    nlohmann::json doc = {{"root", {{"name", "Big"}, {"children", groups}}}};
    return Template::FromJson(doc, "bench");
}

void BM_Instantiate500(benchmark::State& state) {
    auto tmpl = MakeTemplate();
    if (!tmpl) {
        state.SkipWithError("template did not load");
        return;
    }
    World world;
    for (auto _ : state) {
        SceneObject* root = world.Instantiate(*tmpl);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        // Destroyed off the clock, so trees don't pile up in the world from one iteration to the
        // next.
        world.DestroyImmediate(*root);
        state.ResumeTiming();
    }
    bench::PerUnit(state, static_cast<double>(tmpl->ObjectCount()));
}
BENCHMARK(BM_Instantiate500);

void BM_Clone500(benchmark::State& state) {
    auto tmpl = MakeTemplate();
    if (!tmpl) {
        state.SkipWithError("template did not load");
        return;
    }
    World world;
    // Made once, before timing; it outlives the loop, and only the copies are destroyed.
    SceneObject* original = world.Instantiate(*tmpl);
    for (auto _ : state) {
        SceneObject* copy = Clone(*original);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        world.DestroyImmediate(*copy);
        state.ResumeTiming();
    }
    bench::PerUnit(state, static_cast<double>(tmpl->ObjectCount()));
}
BENCHMARK(BM_Clone500);

// Loading checks every field once; this is the one-off cost per template file.
void BM_CompileTemplate500(benchmark::State& state) {
    // Each pass also pays for registering the types and building the JSON.
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeTemplate());
    // 1 root + 20 groups + 20 * 24 objects = 501; keep in step with MakeTemplate's loops.
    bench::PerUnit(state, 501);
}
BENCHMARK(BM_CompileTemplate500);

}  // namespace
