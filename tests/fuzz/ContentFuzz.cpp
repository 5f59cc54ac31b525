// Content files from outside: the first byte picks what the rest is read as (a template, a
// scene or a level), which is then loaded, built and played for a few frames.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "game/core/LevelData.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kFrames = 5;

void Play(engine::World& world) {
    for (int i = 0; i < kFrames; ++i)
        world.Step(1.0f / 60.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::Prepare();
    fuzz::Reset();
    const int kind = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Written as a file, so it is read the way content is.
    std::ofstream(fuzz::ContentCopy() / "Fuzz" / "Input.json", std::ios::binary | std::ios::trunc) << text;
    engine::World world;
    if (kind == 0) {
        if (auto t = engine::Resources::Load<engine::Template>("Fuzz/Input")) {
            world.Instantiate(*t);
            Play(world);
        }
    } else if (kind == 1) {
        std::string fault;
        if (auto scene = engine::SceneData::FromText(text, "Fuzz/Input.json")) {
            engine::Scenes::Of(world).LoadScene(scene);
            Play(world);
        }
    } else {
        auto level = engine::Resources::Load<Vellicor::LevelData>("Fuzz/Input");
        if (level && level->levelTemplate) {
            world.Instantiate(*level->levelTemplate);
            Play(world);
        }
    }
    return 0;
}
