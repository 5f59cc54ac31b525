// How much does the frame itself cost per behaviour? Behaviours that each move their node a
// little every Update, and behaviours that define no per-frame callback at all, stepped through
// the whole frame order. The baseline does the same moves in a plain loop over the nodes.

#include <vector>

#include "bench/Bench.h"
#include "engine/core/World.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void Move(engine::SceneNode& node, float dt) {
    node.SetLocalPosition(node.LocalPosition() + engine::Vec3(0, 0, dt));
}

class Mover : public engine::Behaviour {
    ENGINE_COMPONENT(Mover, "Bench::Mover")
  public:
    void Update() override { Move(Node(), GetWorld().GetClock().deltaTime); }
};

class Idle : public engine::Behaviour {
    ENGINE_COMPONENT(Idle, "Bench::Idle")
};

template <class B>
void StepFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::World world;
    for (int i = 0; i < count; ++i)
        world.CreateObject("b").AddComponent<B>();
    world.Step(kFrame);  // Start pass out of the way
    for (auto _ : state)
        world.Step(kFrame);
    bench::PerUnit(state, count);
}

void BM_FrameMoving(benchmark::State& state) {
    StepFrame<Mover>(state);
}
void BM_FrameIdle(benchmark::State& state) {
    StepFrame<Idle>(state);
}

// The same objects and the same work, without the frame around it.
void BM_BareMoving(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::World world;
    std::vector<engine::SceneNode*> nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(&world.CreateObject("b").Node());
    for (auto _ : state) {
        for (engine::SceneNode* n : nodes)
            Move(*n, kFrame);
        benchmark::ClobberMemory();
    }
    bench::PerUnit(state, count);
}

}  // namespace

BENCHMARK(BM_FrameMoving)->Arg(1000)->Arg(100000);
BENCHMARK(BM_BareMoving)->Arg(1000)->Arg(100000);
BENCHMARK(BM_FrameIdle)->Arg(1000);
