#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// How a run ended, read from the analytics events the game sends.
struct Outcome {
    std::optional<int> levelIndex;
    const char* ending = nullptr;  // "completed" or "failed"
    // The level's coins as its end screen counts them (earned times the multiplier), and the
    // wallet; absent without a wallet.
    std::optional<int64_t> earned;
    std::optional<int64_t> wallet;
};

// The product, held at the int64 limits instead of wrapping.
int64_t SaturatingMul(int64_t a, int64_t b);

Outcome ReadOutcome();

// One line a script can read: "outcome: level 3 completed; earned 120; wallet 450; ran 38.20 s".
std::string OutcomeLine(const Outcome& o, double seconds, int scene, const std::string& sceneName);

}  // namespace app
