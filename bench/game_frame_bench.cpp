// What does one headless frame of the game scene cost: the real scene, its interface and
// templates, with a level that only places its root (the e2e fixture levels), so the figure is
// the frame and the interface rather than whatever the current levels hold.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/Bench.h"
#include "bench/GameBench.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"

namespace {

namespace fs = std::filesystem;

// The shipped content without its levels, the fixture levels laid over it.
fs::path BenchContent() {
    const fs::path dir = fs::temp_directory_path() / ("vellicor-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(VELLICOR_CONTENT_DIR))
        if (entry.path().filename() != "Levels")
            fs::copy(entry.path(), dir / entry.path().filename(), fs::copy_options::recursive);
    fs::copy(fs::path(VELLICOR_FIXTURES_DIR) / "e2e", dir,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return dir;
}

void BM_GameSceneFrame(benchmark::State& state) {
    const fs::path content = BenchContent();
    {
        // Gone before the folder is: the benchmarks after this one read the shipped content.
        bench::GameBench game(content);
        engine::World world;
        if (!engine::Scenes::Of(world).LoadScene(0)) {
            state.SkipWithError("the game scene did not load");
        } else {
            world.StepFrames(300);  // the opening fade and the level's start are over
            for (auto _ : state)
                world.Step(1.0f / 60.0f);
        }
    }
    bench::PerUnit(state, 1);
    std::error_code ec;
    fs::remove_all(content, ec);
}
BENCHMARK(BM_GameSceneFrame);

}  // namespace
