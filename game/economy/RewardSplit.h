#pragma once
// How an amount of coins is spread over flying icons: `count` icons of `share` each, and a
// `remainder` the caller credits with one of them or at once. Shared by the wallet's coins and
// the interface's magnet burst.

#include <cstdint>

namespace Vellicor {

struct RewardSplit {
    int64_t count = 0;
    int64_t share = 1;
    int64_t remainder = 0;
};

// Nothing for an amount below one; a maximum below one is taken as one (it would divide by zero).
RewardSplit SplitReward(int64_t amount, int maxCount);

}  // namespace Vellicor
