// How long does stepping one running float tween take? 10,000 tweens per frame, our engine
// beside tweeny (header-only baseline) and a bare struct calling the ease directly.

// clang-format off
#include <cstdint>  // before tweeny, which uses the fixed-width types without including them
#include <tweeny/tweeny.h>
// clang-format on

#include <vector>

#include "bench/Bench.h"

#include "engine/core/Handle.h"
#include "engine/tween/Tween.h"

namespace {

constexpr int kTweens = 10000;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int32_t kFrameMs = 16;
constexpr float kDuration = 60.0f;       // long enough that no tween wraps often
constexpr uint16_t kDurationMs = 60000;  // tweeny's durations are 16-bit milliseconds

void SetPerTween(benchmark::State& state) {
    bench::PerUnit(state, kTweens);
}

// Starting each tween at a different point keeps the work per frame even.
void Stagger(engine::TweenManager& tweens) {
    for (int i = 0; i < 600; ++i)
        tweens.Update(kFrame, kFrame);
}

void BM_TweenFloat(benchmark::State& state) {
    engine::TweenManager tweens;
    std::vector<float> values(kTweens, 0.0f);
    for (int i = 0; i < kTweens; ++i) {
        float* p = &values[i];
        tweens
            .To(
                p, engine::Handle{}, [p] { return *p; }, [p](float v) { *p = v; }, 1.0f, kDuration)
            .SetLoops(-1)
            .SetDelay(static_cast<float>(i % 600) * kFrame);
    }
    Stagger(tweens);
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_TweenFloat);

// As typed shortcuts will bind them: a target key and a liveness handle checked every step.
void BM_TweenFloatWithLiveness(benchmark::State& state) {
    engine::TweenManager tweens;
    std::vector<float> values(kTweens, 0.0f);
    std::vector<engine::Handle> handles(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        float* p = &values[i];
        handles[i] = engine::HandleRegistry::Register(p);
        tweens
            .To(
                p, handles[i], [p] { return *p; }, [p](float v) { *p = v; }, 1.0f, kDuration)
            .SetLoops(-1)
            .SetDelay(static_cast<float>(i % 600) * kFrame);
    }
    Stagger(tweens);
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    for (engine::Handle h : handles)
        engine::HandleRegistry::Unregister(h);
    SetPerTween(state);
}
BENCHMARK(BM_TweenFloatWithLiveness);

void BM_TweenVec3(benchmark::State& state) {
    engine::TweenManager tweens;
    std::vector<engine::Vec3> values(kTweens, engine::Vec3(0.0f));
    for (int i = 0; i < kTweens; ++i) {
        engine::Vec3* p = &values[i];
        tweens
            .To(
                p, engine::Handle{}, [p] { return *p; }, [p](const engine::Vec3& v) { *p = v; },
                engine::Vec3(1, 2, 3), kDuration)
            .SetLoops(-1)
            .SetDelay(static_cast<float>(i % 600) * kFrame);
    }
    Stagger(tweens);
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_TweenVec3);

// The same, written in place: no getter or setter is called.
void BM_TweenFloatDirect(benchmark::State& state) {
    engine::TweenManager tweens;
    std::vector<float> values(kTweens, 0.0f);
    for (int i = 0; i < kTweens; ++i)
        tweens.To(&values[i], 1.0f, kDuration).SetLoops(-1).SetDelay(static_cast<float>(i % 600) * kFrame);
    Stagger(tweens);
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_TweenFloatDirect);

void BM_TweenVec3Direct(benchmark::State& state) {
    engine::TweenManager tweens;
    std::vector<engine::Vec3> values(kTweens, engine::Vec3(0.0f));
    for (int i = 0; i < kTweens; ++i)
        tweens.To(&values[i], engine::Vec3(1, 2, 3), kDuration)
            .SetLoops(-1)
            .SetDelay(static_cast<float>(i % 600) * kFrame);
    Stagger(tweens);
    for (auto _ : state) {
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_TweenVec3Direct);

void BM_TweenyFloat(benchmark::State& state) {
    std::vector<float> values(kTweens, 0.0f);
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        tweens.push_back(tweeny::from(0.0f).to(1.0f).during(kDurationMs).via(tweeny::easing::quadraticOut));
        tweens.back().step(static_cast<int32_t>((i % 600) * kFrameMs));
    }
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i) {
            tweeny::tween<float>& t = tweens[i];
            values[i] = t.step(kFrameMs);
            if (t.progress() >= 1.0f) t.seek(0.0f);  // loop, as the engine's tweens do
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_TweenyFloat);

// The floor: a plain struct per tween and a direct call of the ease.
void BM_BareTween(benchmark::State& state) {
    struct Bare {
        float* target;
        float from, to, duration, time;
    };
    std::vector<float> values(kTweens, 0.0f);
    std::vector<Bare> tweens;
    for (int i = 0; i < kTweens; ++i)
        tweens.push_back({&values[i], 0.0f, 1.0f, kDuration, static_cast<float>(i % 600) * kFrame});
    for (auto _ : state) {
        for (Bare& t : tweens) {
            t.time += kFrame;
            if (t.time >= t.duration) t.time -= t.duration;
            const float e = engine::EaseOutQuad(t.time / t.duration);
            *t.target = t.from + (t.to - t.from) * e;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(values.data());
    SetPerTween(state);
}
BENCHMARK(BM_BareTween);

// Churn: each frame 1,000 short tweens are made, run, end and leave the storage.
void BM_TweenCreateRunEnd(benchmark::State& state) {
    constexpr int kBatch = 1000;
    engine::TweenManager tweens;
    std::vector<float> values(kBatch, 0.0f);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            float* p = &values[i];
            tweens.To([p] { return *p; }, [p](float v) { *p = v; }, 1.0f, 0.5f * kFrame);
        }
        tweens.Update(kFrame, kFrame);
        benchmark::ClobberMemory();
    }
    bench::PerUnit(state, kBatch);
}
BENCHMARK(BM_TweenCreateRunEnd);

}  // namespace
