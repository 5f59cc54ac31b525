#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterCoreComponents() {}

}  // namespace Vellicor
