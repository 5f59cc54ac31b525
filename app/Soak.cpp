/*
 * Follows a run of many levels and tests that each scene reload leaves the game as it should be.
 * AfterStep runs once a frame: it tallies endings from the analytics events, notices a reload by a
 * changed game manager pointer, and notes the end screen's figures while they exist. A fixed
 * number of frames after a reload it calls Check, which compares scene counts with an earlier load
 * and the wallet with those notes. Finish must come after the last frame, as it reports an
 * unchecked ending and memory growth. Failures go to standard error and set a lasting flag, and
 * the run goes on.
 */
#include "app/Soak.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/Outcome.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Analytics.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyFormat.h"
#include "game/economy/CurrencyManager.h"

namespace app {

namespace {

// Resident memory of this process in bytes, 0 where /proc is not there.
long long ResidentBytes() {
    // The first two fields of statm are total and resident size, both in pages, so 5120 resident
    // pages of 4096 bytes give 20 MB.
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    return resident * (page > 0 ? page : 4096);
}

}  // namespace

// Events are read before the manager is compared, so an ending still in the list is charged to the
// level that was running, before `counted_` is reset for the new one.
void Soak::AfterStep(engine::World& world) {
    // Endings arrive as analytics events; they are counted and dropped so the list stays short.
    const auto& events = engine::Analytics::Events();
    for (const auto& e : events) {
        const bool won = e.name == engine::Analytics::kLevelCompleted;
        if (!won && e.name != engine::Analytics::kLevelFailed) continue;
        // One ending per load: later reports only resend the event, as the end screen shows once.
        if (counted_) continue;
        counted_ = true;
        won ? ++completed_ : ++failed_;
        // Kept across the reload: Check reads it later to choose between the win and the loss
        // figure.
        won_ = won;
        if (Played() == 1) firstBytes_ = ResidentBytes();
        if (Played() == kMemoryBaselineLevel) baselineBytes_ = ResidentBytes();
    }
    if (!events.empty()) engine::Analytics::Clear();
    Vellicor::GameManager* gm = Vellicor::GameManager::Instance.Get();
    // `ended_` moves into `pending_` here, so the ended level's payout is checked against the new
    // scene's wallet. The first manager finds `ended_` false, so nothing is pending for it.
    if (gm != gm_) {
        gm_ = gm;
        sinceLoad_ = 0;
        pending_ = ended_;
        ended_ = false;
        counted_ = false;
    }
    if (!gm) return;
    const Vellicor::CurrencyManager* wallet = gm->coinManager.Get();
    // The last known wallet outlives its manager, so Finish and Line can still use it when the
    // scene is gone.
    if (wallet) wallet_ = wallet->currencyOwned;
    // Taken once, on the first frame that shows the level as ended; `ended_` keeps later frames
    // from overwriting the figures.
    if (wallet && gm->levelEnded && !ended_) {
        // What the end screen offers: the win pays it out, a loss keeps only what was collected.
        ended_ = true;
        screenCoins_ = SaturatingMul(wallet->currencyEarnedThisLevel, wallet->multiplier);
        collected_ = wallet->currencyEarnedThisLevel;
    }
    // Equality, not `>=`, makes Check run once per load while the counter keeps rising.
    if (++sinceLoad_ == kSettleFrames) Check(world, *gm);
}

void Soak::Finish() {
    if (ended_ || pending_) {
        // The run stopped before the last level's coins were paid and checked.
        if (wallet_) earned_ = SaturatingAdd(earned_, *wallet_ - startWallet_);
        Fail("the run ended before the reload after level " + std::to_string(Played()) + " could be checked");
    }
    endBytes_ = ResidentBytes();
    const double mb = 1.0 / (1 << 20);
    std::fprintf(stderr, "vellicor: resident memory %.1f MB after level 1, ", firstBytes_ * mb);
    if (baselineBytes_ > 0)
        std::fprintf(stderr, "%.1f MB after level %d, ", baselineBytes_ * mb, kMemoryBaselineLevel);
    std::fprintf(stderr, "%.1f MB after level %d\n", endBytes_ * mb, Played());
    // The baseline stays 0 when fewer than ten levels were played or /proc could not be read, and
    // then growth is not judged. Growth of exactly the limit still passes.
    if (baselineBytes_ > 0 && endBytes_ - baselineBytes_ > kMemoryGrowthLimit)
        Fail("resident memory grew by " + std::to_string((endBytes_ - baselineBytes_) >> 10) +
             " KB after level " + std::to_string(kMemoryBaselineLevel) + " (at most " +
             std::to_string(kMemoryGrowthLimit >> 10) + " KB allowed)");
}

// Gives, for example, "outcome: 3 levels played, 2 completed, 1 failed; earned 120; wallet 450;
// ran 61.50 s". The wallet part is left out when no wallet was ever seen.
std::string Soak::Line(double seconds) const {
    char ran[64];
    std::snprintf(ran, sizeof ran, "ran %.2f s", seconds);
    std::string line = "outcome: ";
    line.append(std::to_string(Played())).append(Played() == 1 ? " level played, " : " levels played, ");
    line.append(std::to_string(completed_)).append(" completed, ");
    line.append(std::to_string(failed_)).append(" failed");
    line.append("; earned ").append(std::to_string(earned_));
    if (wallet_) line.append("; wallet ").append(std::to_string(*wallet_));
    line.append("; ").append(ran).append("\n");
    return line;
}

int64_t Soak::SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    // A sum can overflow only when both terms have the same sign, so the sign of `b` alone tells
    // which end to clamp to.
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b < 0 ? INT64_MIN : INT64_MAX;
}

std::string Soak::Describe(const Counts& c) {
    return std::to_string(c.objects) + " objects, " + std::to_string(c.tweens) + " tweens, " +
           std::to_string(c.routines) + " routines, " + std::to_string(c.bodies) + " bodies";
}

std::string Soak::RootsDiffer(const std::map<std::string, int>& before,
                              const std::map<std::string, int>& now) {
    std::string out;
    int shown = 0;
    auto note = [&](const std::string& name, int a, int b) {
        // Equal counts return before `shown` is raised, so only real differences use up the five
        // places.
        if (a == b || ++shown > 5) return;
        out.append(out.empty() ? " (roots: " : ", ").append(engine::Log::Printable(name, 60));
        out.append(" ").append(std::to_string(a)).append(" -> ").append(std::to_string(b));
    };
    for (const auto& [name, n] : now) {
        const auto it = before.find(name);
        note(name, it == before.end() ? 0 : it->second, n);
    }
    // The first loop covers names present now; this one adds those that vanished, shown as going
    // to 0.
    for (const auto& [name, n] : before)
        if (!now.count(name)) note(name, n, 0);
    return out.empty() ? out : out + ")";
}

void Soak::Fail(const std::string& what) {
    std::fprintf(stderr, "vellicor: error: %s\n", what.c_str());
    broken_ = true;
}

void Soak::Check(engine::World& world, const Vellicor::GameManager& gm) {
    const std::string where = "after load " + std::to_string(++loads_) + " (level " +
                              std::to_string(gm.getLevelIndex() + 1) + ", file Level_" +
                              std::to_string(gm.PlacedLevelNumber()) + ")";
    const Counts now{world.ObjectCount(), static_cast<size_t>(engine::TweenManager::Of(world).ActiveCount()),
                     world.RoutineCount(),
                     static_cast<size_t>(world.System<engine::PhysicsWorld>().BodyCount())};
    // Each file is held to its first load, the program's cold start included. The teaching
    // hints show at one level index only (the rail shooter's tutorial at 0, the runner's swipe
    // hint at 1; each hand runs a routine of its own), so a file played at index 0 or 1 is held
    // to its own first load at that index.
    {
        std::map<std::string, int> roots;
        for (const engine::SceneObject* root : world.Roots())
            ++roots[root->Name()];
        const int teachingIndex = gm.getLevelIndex() <= 1 ? gm.getLevelIndex() : -1;
        const std::pair<int, int> key{gm.PlacedLevelNumber(), teachingIndex};
        // try_emplace stores the counts only when the key is new, so the first load becomes the
        // reference and later ones never replace it. File 3 at index 1 uses key {3, 1}, at index 7
        // {3, -1}: two separate references.
        const auto [first, fresh] = firstCounts_.try_emplace(key, now);
        const auto [firstRoots, freshRoots] = firstRoots_.try_emplace(key, roots);
        if (!fresh && !(first->second == now))
            Fail(where + ": " + Describe(now) + ", but the first load of that file" +
                 (key.second >= 0 ? " at level index " + std::to_string(key.second) : std::string()) +
                 " had " + Describe(first->second) + RootsDiffer(firstRoots->second, roots));
    }
    const Vellicor::CurrencyManager* wallet = gm.coinManager.Get();
    // Without a wallet `pending_` stays set, which keeps Settled() false.
    if (!wallet) return;
    if (pending_) {
        // The coins credited over the level before this reload.
        const int64_t credited = wallet->currencyOwned - startWallet_;
        // With 100 coins at the start, 20 collected and a multiplier of 3, a win must leave 160 in
        // the wallet and a loss 120.
        const int64_t expected = won_ ? screenCoins_ : collected_;
        if (credited != expected)
            Fail(where + ": " + std::to_string(credited) + " coins were credited for the level before, but " +
                 (won_ ? "its win screen offered " : "its loss kept ") + std::to_string(expected));
        earned_ = SaturatingAdd(earned_, credited);
        pending_ = false;
    }
    // Must follow the payout check, which still needs the previous level's starting amount.
    startWallet_ = wallet->currencyOwned;
    const std::string owned = std::to_string(wallet->currencyOwned);
    const std::string stored = engine::KeyValueStore::Current().GetString("CoinsOwned");
    if (stored != owned)
        Fail(where + ": the wallet holds " + owned + " coins but \"CoinsOwned\" stores \"" + stored + "\"");
    const engine::SceneObject* counter = world.FindByName("CoinCount", true);
    const engine::TextLabel* label = counter ? counter->GetComponent<engine::TextLabel>() : nullptr;
    if (!label)
        Fail(where + ": there is no coin counter (CoinCount) to compare with the wallet");
    else if (const std::string shown =
                 Vellicor::CurrencyFormat::FormatNumber(static_cast<double>(wallet->currencyOwned));
             label->Text() != shown)
        Fail(where + ": the wallet holds " + owned + " coins, to be shown as \"" + shown +
             "\", but the counter shows \"" + label->Text() + "\"");
}

}  // namespace app
