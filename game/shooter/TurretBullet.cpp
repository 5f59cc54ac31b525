#include "game/shooter/TurretBullet.h"

#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "game/shooter/TankDamage.h"

namespace Vellicor {

void TurretBullet::Fields(engine::FieldVisitor& v) {
    v("_hitEffect", _hitEffect);
}

void TurretBullet::OnTriggerEnter(engine::Collider& other) {
    if (!other.Object().CompareTag("Player")) return;
    if (TankDamage* tank = other.Object().GetComponent<TankDamage>()) tank->TakeDamage(kDamage);
    if (_hitEffect) {
        // Found overlapping, a step past the surface: the sparks go where it was a step before,
        // outside the hull that would hide them.
        engine::Vec3 at = Node().Position();
        if (const engine::RigidBody* body = Object().GetComponent<engine::RigidBody>())
            at -= body->Velocity() * GetWorld().GetClock().fixedDeltaTime;
        GetWorld().Instantiate(*_hitEffect, at, engine::Quat(1, 0, 0, 0));
    }
    GetWorld().Destroy(Object());
}

}  // namespace Vellicor
