#include "game/ui/UIControls.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/services/Random.h"
#include "engine/tween/Shortcuts.h"

namespace {

constexpr double kFirstSwingDelay = 1.0;
constexpr double kSwingInterval = 0.5;
constexpr float kSwingSeconds = 0.5f;

}  // namespace

void UIControls::Fields(engine::FieldVisitor& v) {
    v("_positiveSwitch", _positiveSwitch);
}

void UIControls::Start() {
    _moveAfterTime = GetWorld().GetClock().time + kFirstSwingDelay;
    if (_positiveSwitch < -1 || _positiveSwitch > 1) {
        // Only the side matters; larger values would multiply the tilt (and the most negative one
        // cannot be negated).
        const int32_t side = _positiveSwitch > 0 ? 1 : -1;
        engine::Log::Warning(MessagePrefix() + "_positiveSwitch is " + std::to_string(_positiveSwitch) +
                             "; it must be 1, -1 or 0, using " + std::to_string(side));
        _positiveSwitch = side;
    }
}

void UIControls::Update() {
    const double now = GetWorld().GetClock().time;
    if (now <= _moveAfterTime) return;
    Swing();
    _moveAfterTime = now + kSwingInterval;
}

void UIControls::Swing() {
    _randomMovement = static_cast<float>(engine::Random::Range(3, 5));
    _positiveSwitch = -_positiveSwitch;
    // Without a side there is no swing: the element keeps its authored pose.
    if (_positiveSwitch == 0) return;
    engine::TweenLocalRotate(Node(),
                             engine::Vec3(0, 0, _randomMovement * static_cast<float>(_positiveSwitch)),
                             kSwingSeconds, engine::RotateMode::Fast);
}
