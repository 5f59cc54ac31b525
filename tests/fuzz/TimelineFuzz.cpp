// Input timelines from outside: parsed, and when accepted played into a world's input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/World.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare();
    fuzz::Reset();
    engine::InputScript script;
    std::string error;
    if (!script.Parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) return 0;
    engine::World world;
    world.GetInput().SetScript(std::move(script));
    // A few seconds at a coarse rate reach most events of a short timeline.
    for (int i = 0; i < 120 && !world.GetInput().ScriptFinished(); ++i)
        world.Step(0.05f);
    return 0;
}
