/*
 * Flips the game's mute state and shows the matching one of two icons.
 */
#include "game/ui/SoundToggle.h"

#include "engine/core/SceneObject.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

SoundToggle::SoundToggle() {
    RegisterInvokable("Toggle", [this] { Toggle(); });
}

void SoundToggle::Fields(engine::FieldVisitor& v) {
    v("_soundOn", _soundOn);
    v("_soundOff", _soundOff);
}

// The mute state may already be set when the screen opens.
void SoundToggle::Start() {
    Show();
}

void SoundToggle::Toggle() {
    GameSounds::SetMuted(!GameSounds::Muted());
    Show();
}

// Reads the state back from GameSounds, so the icons hold no copy of it.
void SoundToggle::Show() {
    const bool muted = GameSounds::Muted();
    if (engine::SceneObject* on = _soundOn.Get()) on->SetActive(!muted);
    if (engine::SceneObject* off = _soundOff.Get()) off->SetActive(muted);
}

}  // namespace Vellicor
