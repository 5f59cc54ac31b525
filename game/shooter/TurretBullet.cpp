/*
 * Destroys the bullet on contact with an object tagged Player, even one without TankDamage; other
 * contacts leave it flying.
 */
#include "game/shooter/TurretBullet.h"

#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "game/shooter/TankDamage.h"

namespace Vellicor {

void TurretBullet::OnTriggerEnter(engine::Collider& other) {
    if (!other.Object().CompareTag("Player")) return;
    if (TankDamage* tank = other.Object().GetComponent<TankDamage>()) tank->TakeDamage(kDamage);
    GetWorld().Destroy(Object());
}

}  // namespace Vellicor
