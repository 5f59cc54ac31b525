#pragma once

namespace Vellicor {

// Makes this folder's components and data assets known to scene data by their type names. The rail-shooter
// level kind.
void RegisterShooterComponents();

}  // namespace Vellicor
