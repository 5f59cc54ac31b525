/*
 * Plays a list of sprites as a timed loop. Enabling the component starts the Animate routine and
 * disabling it stops that routine, so each enabling begins again at a new random frame. Animate
 * does the timing and Show puts the frame on whichever targets are set.
 */
#include "game/ui/SpriteAnimator.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Interface.h"
#include "engine/render/Renderers.h"
#include "engine/services/Random.h"

namespace Vellicor {

void SpriteAnimator::Fields(engine::FieldVisitor& v) {
    v("_targetImage", _targetImage);
    v("_targetRenderer", _targetRenderer);
    v("_sprites", _sprites);
    v("_speed", _speed);
    v("_delay", _delay);
}

void SpriteAnimator::OnEnable() {
    _animationRoutine = StartRoutine(Animate());
}

void SpriteAnimator::OnDisable() {
    if (!_animationRoutine) return;
    StopRoutine(_animationRoutine);
    _animationRoutine = {};
}

void SpriteAnimator::Show(size_t index) {
    // Also covers an empty sprite list, for which Animate may still ask for a frame.
    if (index >= _sprites.size()) return;
    if (engine::Image* image = _targetImage.Get()) image->sprite = _sprites[index];
    if (engine::SpriteRenderer* renderer = _targetRenderer.Get()) renderer->sprite = _sprites[index];
}

engine::Routine SpriteAnimator::Animate() {
    size_t i = static_cast<size_t>(engine::Random::Range(0, static_cast<int>(_sprites.size())));
    // The negated comparison catches NaN too, since NaN > 0 is false; infinity needs the second
    // test.
    if (!(_speed > 0) || !std::isfinite(_speed)) {
        // 1 / speed would be no frame time at all, or a negative one.
        engine::Log::Warning(MessagePrefix() + "_speed is " + std::to_string(_speed) +
                             "; it must be a positive number of frames per second, showing one frame only");
        Show(i);
        co_return;
    }
    const double frameTime = 1.0 / _speed;
    while (true) {
        // With 5 sprites and a start at 3, the first pass shows 3 and 4, then later ones 0 to 4.
        for (; i < _sprites.size(); ++i) {
            Show(i);
            co_await engine::WaitSeconds(frameTime);
        }
        co_await engine::WaitSeconds(_delay);
        i = 0;
    }
}

}  // namespace Vellicor
