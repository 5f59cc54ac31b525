#pragma once

namespace Vellicor {

// Adaptive quality, the frame-rate label, the reward burst and the interface widgets.
void RegisterWidgetComponents();

}  // namespace Vellicor
