// A folder of content files from outside, reaching each other: the input packs up to eight
// files, separated by NUL bytes, written as Fuzz/Folder/0.json .. 7.json (the files name one
// another by those paths: templates instancing templates, levels naming templates). The first
// byte picks how file 0 is read (a template, a scene or a level) and whether it is checked as
// `vellicor check` reads content (every fault logged) or loaded as the game does.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "game/core/LevelData.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

constexpr int kFrames = 3;
constexpr size_t kMaxFiles = 8;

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
    const bool checking = (data[0] / 3) % 2 == 1;
    const std::filesystem::path folder = fuzz::ContentCopy() / "Fuzz" / "Folder";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    for (size_t n = 0; n < kMaxFiles && start <= all.size(); ++n) {
        size_t end = all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        std::ofstream(folder / (std::to_string(n) + ".json"), std::ios::binary | std::ios::trunc)
            << all.substr(start, end - start);
        start = end + 1;
    }
    engine::Resources::SetCheckMode(checking);
    {
        engine::World world;
        if (kind == 0) {
            if (auto t = engine::Resources::Load<engine::Template>("Fuzz/Folder/0")) {
                world.Instantiate(*t);
                Play(world);
            }
        } else if (kind == 1) {
            std::string text, fault;
            if (engine::Resources::ReadText("Fuzz/Folder/0", text, fault))
                if (auto scene = engine::SceneData::FromText(text, "Fuzz/Folder/0.json")) {
                    engine::Scenes::Of(world).LoadScene(scene);
                    Play(world);
                }
        } else {
            auto level = engine::Resources::Load<Vellicor::LevelData>("Fuzz/Folder/0");
            if (level && level->levelTemplate) {
                world.Instantiate(*level->levelTemplate);
                Play(world);
            }
        }
    }
    engine::Resources::SetCheckMode(false);
    return 0;
}
