/*
 * Decides when the steering hint is on screen. Start shows it only on the chosen level and with a
 * runner present; Update then adds up drag and running time until either reaches its limit. Hide
 * also disables the component, so the hint goes once and the counting ends with it.
 */
#include "game/runner/SwerveHint.h"

#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/services/Platform.h"
#include "game/core/GameManager.h"
#include "game/runner/PlayerController.h"

namespace Vellicor {

void SwerveHint::Fields(engine::FieldVisitor& v) {
    v("_hint", _hint);
    v("_levelIndex", _levelIndex);
    v("_dragToHide", _dragToHide);
    v("_showSeconds", _showSeconds);
    if (!v.IsReading()) return;
    // Written as a negated comparison so that NaN fails too.
    if (!(_dragToHide >= 0)) v.Fail("_dragToHide must be 0 or more");
    if (!(_showSeconds >= 0)) v.Fail("_showSeconds must be 0 or more");
}

void SwerveHint::Start() {
    _runner = GetWorld().FindComponent<PlayerController>();
    const GameManager* gm = GameManager::Instance.Get();
    if (!_hint.Get()) engine::Log::Warning(MessagePrefix() + "no _hint; nothing to show");
    if (gm && gm->getLevelIndex() == _levelIndex && _runner) {
        if (engine::SceneObject* hint = _hint.Get()) hint->SetActive(true);
    } else {
        Hide();
    }
}

bool SwerveHint::IsShown() const {
    const engine::SceneObject* hint = _hint.Get();
    return hint && hint->ActiveSelf();
}

void SwerveHint::Hide() {
    if (engine::SceneObject* hint = _hint.Get()) hint->SetActive(false);
    SetEnabled(false);
}

void SwerveHint::Update() {
    const PlayerController* runner = _runner.Get();
    if (!runner || !runner->isAlive) {
        Hide();
        return;
    }
    // Neither drag nor time counts before the run starts.
    if (!runner->HasStarted()) return;
    const engine::Input& input = GetWorld().GetInput();
    // Distances in reference pixels, so the hint goes after the same swipe on any screen.
    const float width = static_cast<float>(engine::Screen::Width());
    // On a 540-wide screen 60 pixels count as 120; a width of 0 leaves the position unscaled.
    const float x = input.PointerPosition().x * (width > 0 ? 1080.0f / width : 1.0f);
    // Without this a new press would add the jump from where the last one ended.
    if (input.PointerDown()) _lastX = x;
    if (input.PointerHeld()) {
        // Both directions add up: 60 left and 60 right make 120.
        _dragged += std::abs(x - _lastX);
        _lastX = x;
    }
    _ranFor += GetWorld().GetClock().deltaTime;
    if (_dragged >= _dragToHide || _ranFor >= _showSeconds) Hide();
}

}  // namespace Vellicor
