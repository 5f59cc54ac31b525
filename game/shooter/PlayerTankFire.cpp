/*
 * Turns a pointer release into a cannon shot. Update and TutorialPassedByRelease both end in Fire,
 * which restarts the reload, plays the effects, spawns a shell at the muzzle and hands it an aim
 * point found by casting a ray from the camera through the crosshair. The two callers share
 * _tutorialPassed, currentTimeout and _updatedFrame, so one release gives one shot. The reload
 * runs on real time, not game time.
 */
#include "game/shooter/PlayerTankFire.h"

#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/CollectionsExtensions.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/TankBulletFire.h"

namespace Vellicor {

namespace {
constexpr engine::Color kReloading{1, 0, 0, 1};
constexpr engine::Color kReady{0, 1, 0, 1};
}  // namespace

void PlayerTankFire::Fields(engine::FieldVisitor& v) {
    v("_reloadImages", _reloadImages);
    v("_fireEffect", _fireEffect);
    v("_hitEffect", _hitEffect);
    v("_damageAmt", _damageAmt);
    v("_cannonTransform", _cannonTransform);
    v("_fireTimeout", _fireTimeout);
    v("newCrosshair", newCrosshair);
    v("_tankBody", _tankBody);
    v("_permanantFire", _permanantFire);
    v("_destructionRadius", _destructionRadius);
    v("_bullet", _bullet);
    v("_bulletSpawnPosition", _bulletSpawnPosition);
    v("_dontShootLayer", _dontShootLayer);
}

void PlayerTankFire::Start() {
    _camera = engine::Camera::Main(GetWorld());
    currentTimeout = GetWorld().GetClock().realTime;
    const GameManager* gm = GameManager::Instance.Get();
    // Only level index 0 starts locked. Without a GameManager the lock also stays shut until one
    // of the tutorial calls opens it.
    if (gm && gm->getLevelIndex() != 0) _tutorialPassed = true;
}

void PlayerTankFire::Update() {
    engine::World& world = GetWorld();
    // Stamped on every update, shot or not, so TutorialPassedByRelease can tell whether this
    // frame's release has already been looked at here.
    _updatedFrame = world.GetClock().frameCount;
    if (world.GetInput().PointerUp() && world.GetClock().realTime > currentTimeout && _tutorialPassed) Fire();
}

void PlayerTankFire::TutorialPassedByRelease() {
    const bool wasPassed = _tutorialPassed;
    _tutorialPassed = true;
    // Not updated yet this frame: Update sees the release and the open lock and fires itself.
    engine::World& world = GetWorld();
    // Fires here only if Update has already run this frame and found the lock shut. If the lock
    // was open before, Update has dealt with the release itself, and a second shot must not
    // follow.
    if (wasPassed || _updatedFrame != world.GetClock().frameCount || !world.GetInput().PointerUp()) return;
    if (world.GetClock().realTime > currentTimeout) Fire();
}

void PlayerTankFire::Fire() {
    engine::World& world = GetWorld();
    // Set before the checks below, so a shot that fails to spawn still costs a full reload. With
    // _fireTimeout 1, a shot at 12.0 allows the next one once real time is past 13.0.
    currentTimeout = world.GetClock().realTime + _fireTimeout;
    PlayReloadEffects();

    const engine::SceneNode* muzzle = _bulletSpawnPosition.Get();
    GameSounds::PlayAt(Cue::CannonFire, muzzle ? muzzle->Position() : Node().Position());
    if (!_bullet || !muzzle) {
        engine::Log::Error(MessagePrefix() + "no _bullet or _bulletSpawnPosition");
        return;
    }
    engine::SceneObject* shell = world.Instantiate(*_bullet, muzzle->Position(), engine::Quat(1, 0, 0, 0));
    if (!shell) return;
    TankBulletFire* bullet = shell->GetComponent<TankBulletFire>();
    const engine::Camera* camera = engine::Camera::Main(world);
    const engine::SceneNode* crosshair = newCrosshair.Get();
    if (!bullet || !camera || !crosshair) {
        engine::Log::Error(MessagePrefix() +
                           "the shell has no TankBulletFire, or there is no main camera or crosshair");
        return;
    }
    const engine::Vec3 screen = crosshair->Position();
    // The crosshair's position is used as screen pixels. The ray starts at the camera, while the
    // shell flies from the muzzle to the point the ray finds, so it lands under the crosshair.
    const engine::Ray ray = camera->ScreenPointToRay({screen.x, screen.y});
    engine::RaycastHit hit;
    // The mask is inverted: layers set in _dontShootLayer are ignored by the aim, and 0 ignores
    // none.
    if (world.System<engine::PhysicsWorld>().Raycast(ray.origin, ray.direction, hit, kAimReach,
                                                     ~_dontShootLayer)) {
        engine::Log::Info("Hit object: " + hit.collider->Object().Name());
        bullet->SetTarget(hit.point);
        engine::Log::Info("Shooting at: " + collections_detail::ToText(hit.point));
    } else {
        bullet->SetTarget(ray.GetPoint(kMissDistance));
    }
}

void PlayerTankFire::PlayReloadEffects() {
    if (engine::ParticleEffect* flash = _fireEffect.Get()) flash->Play();
    for (const auto& ref : _reloadImages) {
        engine::Image* image = ref.Get();
        if (!image) continue;
        // Empties the image and refills it over _fireTimeout, the same span the next shot has to
        // wait.
        image->SetFillAmount(0);
        image->color = kReloading;
        engine::Ref<engine::Image> keep = image;
        engine::TweenFillAmount(*image, 1, _fireTimeout).SetUpdate(true).OnComplete([keep] {
            if (engine::Image* i = keep.Get()) i->color = kReady;
        });
    }
}

}  // namespace Vellicor
