/*
 * Runs two independent blink timers on game time. Start sets both deadlines, and Update flips a
 * light and moves its deadline on once it is reached.
 */
#include "game/shooter/PoliceLights.h"

#include "engine/core/World.h"
#include "game/common/GameSounds.h"
#include "game/shooter/EnemyCopFollow.h"

void PoliceLights::Fields(engine::FieldVisitor& v) {
    v("_leftLight", _leftLight);
    v("_rightLight", _rightLight);
}

void PoliceLights::Start() {
    const double now = GetWorld().GetClock().time;
    _timeElapsed = now;
    // Started at 10.0, the left light flips at about 10.0 and 10.5, the right at 10.5 and 11.0. If
    // both begin lit, they alternate.
    _timeElapsed2 = now + kBlinkSeconds;
    // A chasing car's siren rides on its light bar, which goes with the intact model.
    if (Object().GetComponentInParent<Vellicor::EnemyCopFollow>(true))
        Vellicor::GameSounds::PlayOn(Vellicor::Cue::Siren, Object(), 0.6f);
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
