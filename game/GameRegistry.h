#pragma once

namespace Vellicor {

// Makes every game component known to scene data by its type name.
void RegisterGameComponents();

}  // namespace Vellicor
