#pragma once

namespace Vellicor {

// Makes this folder's components and data assets known to scene data by their type names. The interface
// widgets and screens.
void RegisterUiComponents();

}  // namespace Vellicor
