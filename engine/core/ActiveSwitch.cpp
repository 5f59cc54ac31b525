/*
 * Registers three named calls on construction, so CallByName can reach Show, Hide and Toggle,
 * which set the owning object's active state through SetActive.
 */
#include "engine/core/ActiveSwitch.h"

#include "engine/core/SceneObject.h"

namespace engine {

ActiveSwitch::ActiveSwitch() {
    RegisterInvokable("Show", [this] { Show(); });
    RegisterInvokable("Hide", [this] { Hide(); });
    RegisterInvokable("Toggle", [this] { Toggle(); });
}

void ActiveSwitch::Show() {
    Object().SetActive(true);
}
void ActiveSwitch::Hide() {
    Object().SetActive(false);
}
void ActiveSwitch::Toggle() {
    Object().SetActive(!Object().ActiveSelf());
}

}  // namespace engine
