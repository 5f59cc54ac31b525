#pragma once

namespace Vellicor {

// Adaptive quality, the frame-rate label, the reward burst and the interface widgets, plus the
// engine's CameraDepth while the engine does not register it itself.
void RegisterWidgetComponents();

}  // namespace Vellicor
