#pragma once

#include <memory>

#include "game/bot/Bot.h"

namespace Vellicor::bot {

// The runner's finger: holds the screen and drags towards the lane that pays most ahead
// (gains, the better gate of a pair, carpets) and away from losses; at the finish it lets go
// and taps every `tapInterval` seconds of real time.
std::unique_ptr<Strategy> MakeRunnerStrategy(const BotOptions& options);

}  // namespace Vellicor::bot
