#include "game/runner/CollectableBase.h"
