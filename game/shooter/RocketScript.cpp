/*
 * Flies a rocket to its parent's origin and blows it up against the player. setDestination starts
 * the flight, and the trigger callback ends it with effects, damage and the rocket's removal.
 */
#include "game/shooter/RocketScript.h"

#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/CameraExtensions.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/TankDamage.h"

namespace Vellicor {

void RocketScript::Fields(engine::FieldVisitor& v) {
    v("_destination", _destination);
    v("_explosionEffect", _explosionEffect);
}

// The rocket must already be a child of its target: the tween runs to local zero, so it follows a
// moving parent, while the destination itself only sets the facing. Null clears the field and
// starts no flight.
void RocketScript::setDestination(engine::SceneNode* _Finaldestination) {
    _destination = _Finaldestination;
    if (!_Finaldestination) return;
    Node().LookAt(_Finaldestination->Position());
    engine::TweenLocalMove(Node(), engine::Vec3(0), kFlightSeconds).SetEase(engine::Ease::Linear);
}

void RocketScript::OnTriggerEnter(engine::Collider& other) {
    if (!other.Object().CompareTag("Player")) return;
    engine::World& world = GetWorld();
    if (_explosionEffect) world.Instantiate(*_explosionEffect, Node().Position(), engine::Quat(1, 0, 0, 0));
    GameSounds::PlayAt(Cue::Explosion, Node().Position(), 0.6f);
    const GameManager* gm = GameManager::Instance.Get();
    if (engine::Camera* camera = gm ? gm->mainCam.Get() : nullptr)
        CameraExtensions::Shake(*camera, engine::Vec3(0, 1, 0), 5);
    // The tank may refuse the damage during its hit guard; the rocket is used up either way.
    if (TankDamage* tank = other.Object().GetComponent<TankDamage>()) tank->TakeDamage(kDamage);
    world.Destroy(Object());
}

}  // namespace Vellicor
