/*
 * Hands the wallet, both coin movers and the magnet effect to the engine's component registry;
 * each type needs its own Register call here to be listed.
 */
#include "game/economy/RegisterEconomy.h"

#include "engine/data/ComponentRegistry.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/Move3DObjectToUI.h"
#include "game/economy/UIMagnetEffect.h"

namespace Vellicor {

void RegisterEconomyComponents() {
    engine::ComponentRegistry::Register<CurrencyManager>();
    engine::ComponentRegistry::Register<Move2DObjectToUI>();
    engine::ComponentRegistry::Register<Move3DObjectToUI>();
    engine::ComponentRegistry::Register<UIMagnetEffect>();
}

}  // namespace Vellicor
