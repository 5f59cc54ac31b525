// For scripts/crash-trials: plays the game scene on a store file and keeps writing progress the
// way the game does (the wallet's coins, the level index on each win) until it is killed.
//   progress_writer play STORE CONTENT   write until killed
//   progress_writer check STORE LAST     check the store holds values the game held, no fewer
//                                        than those of the last check (LAST: "level coins")
// A check prints "level coins" and exits 0, or prints the fault and exits 1.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyManager.h"

namespace {

// Coins come in steps of this, so any other amount was never held.
constexpr int64_t kCoinStep = 7;

bool ParseInt(const std::string& text, int64_t& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

int Play(const char* storeFile, const char* content) {
    engine::Log::SetEcho(false);
    engine::Resources::SetRoot(content);
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenFile(storeFile));
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    engine::World world;
    if (!engine::Scenes::Of(world).LoadScene(0)) return 1;
    for (int64_t frame = 0;; ++frame) {
        Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get();
        if (gm && gm->coinManager && !gm->IsReloadPending()) {
            gm->coinManager->UpdateCurrency(kCoinStep, true, false);
            if (frame % 5 == 0) gm->ReloadGame(true);
        }
        world.Step(1.0f / 60.0f);
    }
}

int Check(const char* storeFile, const char* last) {
    engine::Log::SetEcho(false);
    int64_t lastLevel = 0, lastCoins = 0;
    if (std::sscanf(last, "%ld %ld", &lastLevel, &lastCoins) != 2) return 2;
    engine::KeyValueStore store = engine::KeyValueStore::OpenFile(storeFile);
    if (!store.IsPersistent()) {
        std::printf("the store file cannot be used: %s\n", engine::Log::Text().c_str());
        return 1;
    }
    int64_t level = 0, coins = 0;
    using Kind = engine::KeyValueStore::Kind;
    const Kind levelKind = store.KindOf("LevelIndex");
    const Kind coinsKind = store.KindOf("CoinsOwned");
    if (levelKind != Kind::Missing) {
        if (levelKind != Kind::Integer) {
            std::printf("LevelIndex holds %s\n", store.Describe("LevelIndex").c_str());
            return 1;
        }
        level = store.GetInt64("LevelIndex");
    }
    if (coinsKind != Kind::Missing) {
        if (coinsKind != Kind::Text || !ParseInt(store.GetString("CoinsOwned"), coins)) {
            std::printf("CoinsOwned holds %s\n", store.Describe("CoinsOwned").c_str());
            return 1;
        }
    }
    if (coins % kCoinStep != 0) {
        std::printf("CoinsOwned holds %ld, which the game never held\n", static_cast<long>(coins));
        return 1;
    }
    if (level < lastLevel || coins < lastCoins) {
        std::printf("progress went back: level %ld coins %ld after %ld %ld\n", static_cast<long>(level),
                    static_cast<long>(coins), static_cast<long>(lastLevel), static_cast<long>(lastCoins));
        return 1;
    }
    std::printf("%ld %ld\n", static_cast<long>(level), static_cast<long>(coins));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "play" && argc == 4) return Play(argv[2], argv[3]);
    if (mode == "check" && argc == 4) return Check(argv[2], argv[3]);
    std::fprintf(stderr, "usage: progress_writer play STORE CONTENT | check STORE \"LEVEL COINS\"\n");
    return 2;
}
