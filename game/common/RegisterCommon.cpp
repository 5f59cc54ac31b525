#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterCommonComponents() {}

}  // namespace Vellicor
