#pragma once
// Frames of a game level played by the built-in bot, past its opening: the content folder and
// the level are the benchmark's; the count of live objects is returned for per-object figures.

#include <benchmark/benchmark.h>

#include <filesystem>

namespace bench {

double BotLevelFrames(benchmark::State& state, const std::filesystem::path& content, int level);

}  // namespace bench
