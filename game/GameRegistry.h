#pragma once

namespace Vellicor {

// Makes every game component and data asset known to scene data by its type name: each folder
// registers its own.
void RegisterGameComponents();

}  // namespace Vellicor
