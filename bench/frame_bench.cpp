// How much does the frame itself cost per behaviour? 1,000 behaviours, each with a little
// per-frame work on its node, stepped through the whole frame order.

#include <benchmark/benchmark.h>

#include "engine/core/World.h"

namespace {

class Spinner : public engine::Behaviour {
    ENGINE_COMPONENT(Spinner, "Spinner")
  public:
    void Update() override {
        const float dt = GetWorld().GetClock().deltaTime;
        Node().SetLocalPosition(Node().LocalPosition() + engine::Vec3(0, 0, dt));
    }
};

class Idle : public engine::Behaviour {
    ENGINE_COMPONENT(Idle, "Idle")
};

template <class B>
void StepFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::World world;
    for (int i = 0; i < count; ++i)
        world.CreateObject("b").AddComponent<B>();
    world.Step(1.0f / 60.0f);  // Start pass out of the way
    for (auto _ : state)
        world.Step(1.0f / 60.0f);
    state.counters["ns_per_behaviour"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameWithMovingBehaviours(benchmark::State& state) {
    StepFrame<Spinner>(state);
}
void BM_FrameWithIdleBehaviours(benchmark::State& state) {
    StepFrame<Idle>(state);
}

}  // namespace

BENCHMARK(BM_FrameWithMovingBehaviours)->Arg(1000);
BENCHMARK(BM_FrameWithIdleBehaviours)->Arg(1000);
BENCHMARK_MAIN();
