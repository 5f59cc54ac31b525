/*
 * Each light has its own deadline in game time; reaching it flips that light and sets the next
 * deadline half a second on.
 */
#include "game/shooter/PoliceLights.h"

#include "engine/core/World.h"

void PoliceLights::Fields(engine::FieldVisitor& v) {
    v("_leftLight", _leftLight);
    v("_rightLight", _rightLight);
}

void PoliceLights::Start() {
    const double now = GetWorld().GetClock().time;
    _timeElapsed = now;
    // Started at 10 s, the left light first flips at 10 and the right at 10.5.
    _timeElapsed2 = now + kBlinkSeconds;
}

void PoliceLights::Toggle(const engine::Ref<engine::SceneObject>& light) {
    if (engine::SceneObject* o = light.Get()) o->SetActive(!o->ActiveSelf());
}

void PoliceLights::Update() {
    const double now = GetWorld().GetClock().time;
    if (now >= _timeElapsed) {
        Toggle(_leftLight);
        _timeElapsed = now + kBlinkSeconds;
    }
    if (now >= _timeElapsed2) {
        Toggle(_rightLight);
        _timeElapsed2 = now + kBlinkSeconds;
    }
}
