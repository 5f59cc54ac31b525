// What does one headless frame of the heaviest rail-shooter level cost: Level_9 in the real
// game scene, played by the bot through the middle of the level (police pairs, helicopters,
// rockets, wrecks and their coins). Its baseline is BM_GameSceneFrame, the same scene with a
// level that only places its root.

#include "bench/Bench.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_ShooterLevelFrame(benchmark::State& state) {
    engine::Log::SetEcho(false);
    engine::Resources::SetRoot(VELLICOR_CONTENT_DIR);
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
    engine::Screen::SetSize(1080, 1920);
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    Vellicor::GameManager::PlaySessionLevel(9);
    {
        engine::World world;
        Vellicor::bot::Bot bot;
        if (!engine::Scenes::Of(world).LoadScene(0)) {
            state.SkipWithError("the game scene did not load");
        } else {
            // Past the opening: the first police pair is on the road.
            for (int i = 0; i < 8 * 60; ++i) {
                bot.Think(world, world.GetClock().realTime);
                world.Step(kFrame);
            }
            for (auto _ : state) {
                bot.Think(world, world.GetClock().realTime);
                world.Step(kFrame);
            }
        }
    }
    Vellicor::GameManager::PlaySessionLevel(0);
    bench::PerUnit(state, 1);
    engine::Log::SetEcho(true);
}
// Twenty seconds of play, the fighting middle of the level.
BENCHMARK(BM_ShooterLevelFrame)->Iterations(1200)->UseRealTime();

}  // namespace
