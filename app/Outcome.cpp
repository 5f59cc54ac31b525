#include "app/Outcome.h"

#include <cstdio>

#include "engine/services/Analytics.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/economy/CurrencyManager.h"

namespace app {

int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t product;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

Outcome ReadOutcome() {
    Outcome o;
    // The ending of the level started last: a run through reloads plays several.
    for (const auto& e : engine::Analytics::Events()) {
        if (e.name == engine::Analytics::kLevelStarted) {
            if (e.value) o.levelIndex = *e.value;
            o.ending = nullptr;
        }
        if (!o.ending && e.name == engine::Analytics::kLevelCompleted) o.ending = "completed";
        if (!o.ending && e.name == engine::Analytics::kLevelFailed) o.ending = "failed";
    }
    if (Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get()) {
        // A level placed by a reload after an ending has not ended, started or not.
        if (!gm->levelEnded) o.ending = nullptr;
        // The level runs from the moment it is placed, whether or not its start control was used.
        // Once it ended, the win screen's button has already moved the index on to the next one.
        if ((gm->levelManager || gm->LevelPlaced()) && !(o.ending && o.levelIndex))
            o.levelIndex = gm->getLevelIndex();
        if (const Vellicor::CurrencyManager* wallet = gm->coinManager.Get()) {
            o.earned = SaturatingMul(wallet->currencyEarnedThisLevel, wallet->multiplier);
            o.wallet = wallet->currencyOwned;
        }
    }
    return o;
}

std::string OutcomeLine(const Outcome& o, double seconds, int scene, const std::string& sceneName) {
    char ran[64];
    std::snprintf(ran, sizeof ran, "ran %.2f s", seconds);
    // Built by appending: g++ 12 misreports chains of + on strings here.
    std::string line = "outcome: ";
    if (!o.ending && !o.levelIndex) {
        line.append(ran).append(" of scene ").append(std::to_string(scene));
        line.append(" (").append(sceneName).append(")\n");
        return line;
    }
    line.append("level");
    if (o.levelIndex) line.append(" ").append(std::to_string(*o.levelIndex + 1));
    line.append(o.ending ? " " : " still playing");
    if (o.ending) line.append(o.ending);
    if (o.earned) line.append("; earned ").append(std::to_string(*o.earned));
    if (o.wallet) line.append("; wallet ").append(std::to_string(*o.wallet));
    line.append("; ").append(ran).append("\n");
    return line;
}

}  // namespace app
