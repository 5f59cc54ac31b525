#pragma once

#include <vector>
#include "engine/core/Behaviour.h"

#include "engine/core/FieldVisitor.h"

namespace Vellicor {

// The screen a level opens with. The press that starts the level clears it, on the press itself
// and wherever it lands, except on another control of the screen (a link, the speaker): a player
// who keeps the finger down to aim, or presses while the opening transition still fades, never
// plays under it.
class StartScreen : public engine::Behaviour {
    ENGINE_COMPONENT(StartScreen, "Vellicor::StartScreen")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Update() override;

    // Runs the start calls once.
    void Begin();
    bool HasBegun() const { return _begun; }
    // True when this frame's press landed on another control of this screen (a link, the
    // speaker): it is that control's, not a start of the level.
    bool PressIsForAnotherControl() const;

  private:
    engine::BoundCalls _onStart;  // what starting the level does; hiding this screen among them
    std::vector<engine::Ref<engine::SceneObject>> _startControls;  // controls that are the start (PLAY)
    bool _begun = false;
};

}  // namespace Vellicor
