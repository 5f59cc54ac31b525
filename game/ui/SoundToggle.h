#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

// The start screen's speaker: its button's "Toggle" mutes or unmutes the game's sound and keeps
// the choice in the store. Shows `_soundOn` while sound plays, `_soundOff` while it is muted.
class SoundToggle : public engine::Behaviour {
    ENGINE_COMPONENT(SoundToggle, "Vellicor::SoundToggle")
  public:
    SoundToggle();
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Toggle();

  private:
    void Show();

    engine::Ref<engine::SceneObject> _soundOn;
    engine::Ref<engine::SceneObject> _soundOff;
};

}  // namespace Vellicor
