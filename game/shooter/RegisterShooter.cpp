/*
 * Registers the component types of the rail-shooter levels with the engine's component registry,
 * in a single function with no state of its own.
 */
#include "game/shooter/RegisterShooter.h"

#include "engine/data/ComponentRegistry.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/BikeTurning.h"
#include "game/shooter/DoorHinge.h"
#include "game/shooter/EnemyCopFollow.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/EnemyHealthSlider.h"
#include "game/shooter/HelicopterMovement.h"
#include "game/shooter/HelicopterRotate.h"
#include "game/shooter/LevelCreator.h"
#include "game/shooter/MoveTrain.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/PoliceLights.h"
#include "game/shooter/RoadSegment.h"
#include "game/shooter/RocketScript.h"
#include "game/shooter/RotateWheels.h"
#include "game/shooter/TankBulletFire.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/TankTurretMovement.h"
#include "game/shooter/TurretBullet.h"
#include "game/shooter/TurretScript.h"
#include "game/shooter/Tutorial.h"

namespace Vellicor {

// A new component of this folder needs both its header above and a line here. The full header is
// required because Register takes the class itself as its template argument, and scene data can
// name only types that have been registered. The name belongs to the class, in its
// ENGINE_COMPONENT line, so renaming it there also changes what scene data must say.
void RegisterShooterComponents() {
    engine::ComponentRegistry::Register<BezierMover>();
    engine::ComponentRegistry::Register<RotateWheels>();
    engine::ComponentRegistry::Register<DoorHinge>();
    engine::ComponentRegistry::Register<LevelCreator>();
    engine::ComponentRegistry::Register<RoadSegment>();
    engine::ComponentRegistry::Register<TankTurretMovement>();
    engine::ComponentRegistry::Register<PlayerTankFire>();
    engine::ComponentRegistry::Register<TankBulletFire>();
    engine::ComponentRegistry::Register<TankDamage>();
    engine::ComponentRegistry::Register<Tutorial>();
    engine::ComponentRegistry::Register<EnemyHealth>();
    engine::ComponentRegistry::Register<EnemyHealthSlider>();
    engine::ComponentRegistry::Register<EnemyCopFollow>();
    engine::ComponentRegistry::Register<TurretScript>();
    engine::ComponentRegistry::Register<TurretBullet>();
    engine::ComponentRegistry::Register<HelicopterMovement>();
    engine::ComponentRegistry::Register<HelicopterRotate>();
    engine::ComponentRegistry::Register<RocketScript>();
    // MoveTrain and PoliceLights are declared outside Vellicor, so their registered names carry no
    // "Vellicor::" prefix, unlike PlayerTankFire's. Lookup from inside the namespace still finds
    // them.
    engine::ComponentRegistry::Register<MoveTrain>();
    engine::ComponentRegistry::Register<PoliceLights>();
    engine::ComponentRegistry::Register<BikeTurning>();
}

}  // namespace Vellicor
