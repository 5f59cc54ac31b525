#pragma once

#include "engine/core/Behaviour.h"

namespace Vellicor {

// Where a level's run ends, for the level kinds that have such a place (the runner's finish
// section). The level's anchor points at it without knowing which kind of level it anchors.
class LevelFinish : public engine::Behaviour {};

}  // namespace Vellicor
