// What does mixing cost? Voices of a rendered, pitched noise loop mixed in the audio device's
// blocks of 1,024 frames: the time per second of sound is the share of one core the mixer
// takes (20 ms per second is 2 %). And what does rendering the game's sounds add to a load?

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/GameBench.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/core/GameManager.h"

namespace {

constexpr int kDeviceBlock = 1024;

void Mix(benchmark::State& state, bool perVoice) {
    const int voices = static_cast<int>(state.range(0));
    engine::Tone t;
    t.wave = engine::Wave::Noise;
    t.pitch = 3000;
    t.sustain = 0.5f;
    t.hold = 1;
    t.lowpass = 2000;
    const auto samples = engine::Sound::Render(t, {}, true, 1);
    engine::Mixer mixer(voices);
    for (int i = 0; i < voices; ++i) {
        engine::VoiceSettings s;
        s.volume = 0.05f;
        s.pitch = 0.8f + 0.01f * static_cast<float>(i);  // every voice resampled, none in step
        s.pan = static_cast<float>(i % 5) * 0.4f - 0.8f;
        mixer.Play(samples, s);
    }
    std::vector<float> out(2 * kDeviceBlock);
    for (auto _ : state) {
        mixer.Mix(out.data(), kDeviceBlock);
        benchmark::ClobberMemory();
    }
    if (mixer.PlayingVoices() != voices) state.SkipWithError("a voice stopped");
    const double seconds = static_cast<double>(kDeviceBlock) / engine::kAudioSampleRate;
    bench::PerUnit(state, perVoice ? seconds * voices : seconds);
}

void BM_Mix(benchmark::State& state) {
    Mix(state, false);
}
BENCHMARK(BM_Mix)->Arg(32);

void BM_MixPerVoice(benchmark::State& state) {
    Mix(state, true);
}
BENCHMARK(BM_MixPerVoice)->Arg(1)->Arg(32);

// Every sound and music loop under content/Sounds, loaded and rendered as a game load does.
void BM_RenderContentSounds(benchmark::State& state) {
    engine::RegisterEngineComponents();
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    const fs::path root = engine::Resources::Root() / "Sounds";
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".json")
            paths.push_back(
                fs::relative(it->path(), engine::Resources::Root()).replace_extension().generic_string());
    if (paths.empty()) {
        state.SkipWithError("no sounds under content/Sounds");
        return;
    }
    for (auto _ : state) {
        engine::Resources::Clear();
        for (const std::string& p : paths) {
            auto asset = engine::Resources::Load<engine::DataAsset>(p);
            if (auto* s = dynamic_cast<engine::Sound*>(asset.get())) benchmark::DoNotOptimize(s->Samples());
            if (auto* m = dynamic_cast<engine::Music*>(asset.get())) benchmark::DoNotOptimize(m->Samples());
        }
    }
    engine::Resources::Clear();
    bench::PerUnit(state, 1);
}
BENCHMARK(BM_RenderContentSounds)->Unit(benchmark::kMillisecond);

// The whole first load of the game scene on the first level from a cold cache, sounds included:
// what the rendering above is a share of.
void BM_GameSceneLoad(benchmark::State& state) {
    bench::GameBench game;
    Vellicor::GameManager::PlaySessionLevel(1);
    for (auto _ : state) {
        engine::Resources::Clear();
        engine::World world;
        world.MakeCurrent();
        if (!engine::Scenes::Of(world).LoadScene(0)) {
            state.SkipWithError("the game scene did not load");
            break;
        }
    }
    Vellicor::GameManager::PlaySessionLevel(0);
    engine::Resources::Clear();
    bench::PerUnit(state, 1);
}
BENCHMARK(BM_GameSceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace
