/*
 * Times a bot and world step on one chosen level. The level is picked before the scene loads, and
 * the choice is reset to 0 once the world is gone.
 */
#include "bench/LevelFrames.h"

#include "bench/Bench.h"
#include "bench/GameBench.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/bot/Bot.h"
#include "game/core/GameManager.h"

namespace bench {

double BotLevelFrames(benchmark::State& state, const std::filesystem::path& content, int level) {
    constexpr float kFrame = 1.0f / 60.0f;
    GameBench game(content);
    Vellicor::GameManager::PlaySessionLevel(level);
    // Stays 1 if the scene fails to load, so a caller can still divide by it.
    double objects = 1;
    {
        engine::World world;
        Vellicor::bot::Bot bot;
        if (!engine::Scenes::Of(world).LoadScene(0)) {
            state.SkipWithError("the game scene did not load");
        } else {
            // Past the opening: on the rail shooter the first police pair is on the road.
            for (int i = 0; i < 8 * 60; ++i) {
                bot.Think(world, world.GetClock().realTime);
                world.Step(kFrame);
            }
            // Counted once, after 480 untimed steps (8 seconds at 60 a second) and before timing;
            // objects made or destroyed during the timed frames do not change it.
            objects = static_cast<double>(world.ObjectCount());
            for (auto _ : state) {
                bot.Think(world, world.GetClock().realTime);
                world.Step(kFrame);
            }
        }
    }
    Vellicor::GameManager::PlaySessionLevel(0);
    PerUnit(state, 1);
    return objects;
}

}  // namespace bench
