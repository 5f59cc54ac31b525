#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterGameComponents() {}

}  // namespace Vellicor
