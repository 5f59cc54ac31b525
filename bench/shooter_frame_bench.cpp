// What does one headless frame of the heaviest rail-shooter level cost: Level_9 in the real
// game scene, played by the bot through the middle of the level (police pairs, helicopters,
// rockets, wrecks and their coins). Its baseline is BM_GameSceneFrame, the same scene with a
// level that only places its root.

#include "bench/LevelFrames.h"

namespace {

void BM_ShooterLevelFrame(benchmark::State& state) {
    bench::BotLevelFrames(state, VELLICOR_CONTENT_DIR, 9);
}
// Twenty seconds of play, the fighting middle of the level.
BENCHMARK(BM_ShooterLevelFrame)->Iterations(1200)->UseRealTime();

}  // namespace
