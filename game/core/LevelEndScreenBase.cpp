/*
 * Gives the win and lose screens their shared fields and effects. ShowEndScreen only activates the
 * object; confetti and the haptics, with their sound and music, are separate calls, so a screen
 * can time them within its own animation.
 */
#include "game/core/LevelEndScreenBase.h"

#include "engine/core/SceneObject.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Haptics.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

void LevelEndScreenBase::Fields(engine::FieldVisitor& v) {
    v("_confetti", _confetti);
    v("isWinScreen", isWinScreen);
    v("headerText", headerText);
    v("interactionButton", interactionButton);
    v("moneyEarnedTransform", moneyEarnedTransform);
    v("moneyEarnedText", moneyEarnedText);
}

void LevelEndScreenBase::ShowEndScreen(int /*levelNumber*/, double /*coinsEarned*/) {
    Object().SetActive(true);
}

void LevelEndScreenBase::ShowConfetti() {
    if (engine::SceneObject* confetti = _confetti.Get()) confetti->SetActive(true);
}

// The argument alone picks haptic, sound and music; isWinScreen is not consulted, so the caller
// must pass the matching result.
void LevelEndScreenBase::PlayHaptics(bool isSuccess) {
    engine::Haptics::Play(isSuccess ? engine::HapticType::Success : engine::HapticType::Failure);
    GameSounds::Play(isSuccess ? Cue::WinJingle : Cue::LoseSting);
    GameSounds::PlayMusic(isSuccess ? MusicTrack::Win : MusicTrack::Lose);
}

}  // namespace Vellicor
