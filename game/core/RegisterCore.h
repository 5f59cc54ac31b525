#pragma once

namespace Vellicor {

// Makes this folder's components and data assets known to scene data by their type names. The game flow: the
// game manager, levels, their progress, transitions, adaptive quality.
void RegisterCoreComponents();

}  // namespace Vellicor
