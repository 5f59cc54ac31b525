#include "game/GameRegistry.h"

namespace Vellicor {

void RegisterUiComponents() {}

}  // namespace Vellicor
