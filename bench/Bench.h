#pragma once
// What every benchmark in this binary reports: the time one unit of its work takes (a tween
// step, a behaviour's frame, a physics step, a cloned object), as the counter "per_unit" in
// seconds. main.cpp reads it to build the table.

#include <benchmark/benchmark.h>

namespace bench {

inline void PerUnit(benchmark::State& state, double unitsPerIteration) {
    state.counters["per_unit"] = benchmark::Counter(
        unitsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
