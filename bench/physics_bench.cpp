// What does one physics step cost with 200 dynamic boxes on a floor: while they fall and
// tumble (unsettled), once they have come to rest and sleep (settled), and heaped so densely
// that they lean on each other and stay awake? Also with 100 static triggers (pickups) among
// them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/core/World.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr int kBoxes = 200;
constexpr int kFallSteps = 100;  // the unsettled phase that is measured, then the scene restarts

struct Scene {
    World world;
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    std::vector<RigidBody*> bodies;

    Scene(int triggers, bool heaped) {
        world.GetClock().fixedDeltaTime = kDt;
        SceneObject& floor = world.CreateObject("Floor");
        floor.Node().SetPosition(Vec3(0, -0.5f, 0));
        floor.AddComponent<BoxCollider>().SetSize(Vec3(60, 1, 60));
        for (int i = 0; i < kBoxes; ++i) {
            SceneObject& o = world.CreateObject("Box");
            const float f = static_cast<float>(i);
            if (heaped)  // two layers, 1.2 m apart: the boxes land on and against each other
                o.Node().SetPosition(Vec3(static_cast<float>(i % 10) * 1.2f - 6,
                                          1 + static_cast<float>(i / 100) * 1.5f + std::fmod(f * 0.37f, 1.0f),
                                          static_cast<float>((i / 10) % 10) * 1.2f - 6));
            else  // one layer, 1.5 m apart: each box lands on its own
                o.Node().SetPosition(Vec3(static_cast<float>(i % 20) * 1.5f - 15,
                                          0.8f + std::fmod(f * 0.37f, 1.5f),
                                          static_cast<float>(i / 20) * 1.5f - 7.5f));
            o.Node().SetEulerAngles(Vec3(f * 13, f * 29, f * 7));
            o.AddComponent<BoxCollider>().SetSize(Vec3(0.8f, 0.6f, 1.0f));
            bodies.push_back(&o.AddComponent<RigidBody>());
        }
        for (int i = 0; i < triggers; ++i) {
            SceneObject& o = world.CreateObject("Pickup");
            o.Node().SetPosition(Vec3(static_cast<float>(i % 20) * 1.5f - 14.25f, 0.5f,
                                      static_cast<float>(i / 20) * 1.5f - 6.75f));
            auto& c = o.AddComponent<SphereCollider>();
            c.SetRadius(0.3f);
            c.SetTrigger(true);
        }
        physics.SyncTransforms();
    }
    int Awake() const {
        int n = 0;
        for (const RigidBody* b : bodies)
            n += b->IsSleeping() ? 0 : 1;
        return n;
    }
};

void Unsettled(benchmark::State& state) {
    const int triggers = static_cast<int>(state.range(0));
    auto scene = std::make_unique<Scene>(triggers, false);
    int steps = 0;
    for (auto _ : state) {
        if (steps == kFallSteps) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<Scene>(triggers, false);
            steps = 0;
            state.ResumeTiming();
        }
        scene->physics.FixedStep(kDt);
        ++steps;
    }
    state.counters["bodies"] = kBoxes;
    state.counters["triggers"] = triggers;
}

void Settled(benchmark::State& state) {
    const int triggers = static_cast<int>(state.range(0));
    Scene scene(triggers, false);
    for (int i = 0; i < 1500 && scene.Awake() > 0; ++i)
        scene.physics.FixedStep(kDt);
    for (auto _ : state)
        scene.physics.FixedStep(kDt);
    state.counters["bodies"] = kBoxes;
    state.counters["awake"] = scene.Awake();
    state.counters["triggers"] = triggers;
}

void Heaped(benchmark::State& state) {
    const int triggers = static_cast<int>(state.range(0));
    Scene scene(triggers, true);
    for (int i = 0; i < 500; ++i)
        scene.physics.FixedStep(kDt);
    for (auto _ : state)
        scene.physics.FixedStep(kDt);
    state.counters["bodies"] = kBoxes;
    state.counters["awake"] = scene.Awake();
    state.counters["triggers"] = triggers;
}

}  // namespace

BENCHMARK(Unsettled)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Settled)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(Heaped)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
