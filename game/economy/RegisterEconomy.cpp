#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterEconomyComponents() {}

}  // namespace Vellicor
