/*
 * Splits a positive amount so that count * share + remainder equals it: 250 over 20 gives 20, 12
 * and 10.
 */
#include "game/economy/RewardSplit.h"

namespace Vellicor {

RewardSplit SplitReward(int64_t amount, int maxCount) {
    if (amount < 1) return {0, 0, 0};
    const int64_t most = maxCount < 1 ? 1 : maxCount;
    if (most >= amount) return {amount, 1, 0};
    return {most, amount / most, amount % most};
}

}  // namespace Vellicor
