#pragma once

namespace Vellicor {

// Makes every game component and data asset known to scene data by its type name.
void RegisterGameComponents();

// One list per area, each in its own folder.
void RegisterCoreComponents();
void RegisterEconomyComponents();
void RegisterUiComponents();
void RegisterCommonComponents();
void RegisterRunnerComponents();
void RegisterShooterComponents();

}  // namespace Vellicor
