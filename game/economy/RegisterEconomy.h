#pragma once

namespace Vellicor {

// Makes this folder's components and data assets known to scene data by their type names. The coin wallet and
// what moves coins to its counter.
void RegisterEconomyComponents();

}  // namespace Vellicor
