#pragma once
// Lets scene data switch an object on and off: controls bind "Show", "Hide" or "Toggle" to it
// (a start screen that goes away when play begins, a debug panel).

#include "engine/core/Behaviour.h"

namespace engine {

class ActiveSwitch : public Behaviour {
    ENGINE_COMPONENT(ActiveSwitch, "ActiveSwitch")
  public:
    ActiveSwitch();
    void Show();
    void Hide();
    void Toggle();
};

}  // namespace engine
