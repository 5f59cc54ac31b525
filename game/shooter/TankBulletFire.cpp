/*
 * Carries a shell from the muzzle to its first contact. SetTarget gives it a single impulse, and
 * from then on either the look-ahead in FixedUpdate or the trigger callback reports a contact to
 * Hit. Hit picks the effect and damage by the tag of the object struck, then destroys the shell. A
 * shell that meets nothing is removed by the routine begun in Start.
 */
#include "game/shooter/TankBulletFire.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/common/CameraExtensions.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/EnemyHealth.h"

namespace Vellicor {

namespace {
constexpr float kShakePower = 5;
constexpr float kSamePoint = 0.00001f;

bool IsTarget(const engine::SceneObject& o) {
    return o.CompareTag("Enemy") || o.CompareTag("Helicopter") || o.CompareTag("Rocket");
}

void ShakeMainCamera() {
    const GameManager* gm = GameManager::Instance.Get();
    if (engine::Camera* camera = gm ? gm->mainCam.Get() : nullptr)
        CameraExtensions::Shake(*camera, engine::Vec3(0, 1, 0), kShakePower);
}

// The collider may sit on a child part, so the search goes on to the parents when the object
// itself has no health.
EnemyHealth* HealthOf(engine::SceneObject& o) {
    if (EnemyHealth* health = o.GetComponent<EnemyHealth>()) return health;
    return o.GetComponentInParent<EnemyHealth>();
}
}  // namespace

void TankBulletFire::Fields(engine::FieldVisitor& v) {
    v("_bulletSpeed", _bulletSpeed);
    v("_explosionEffect", _explosionEffect);
    v("_HelicopterExplosionEffect", _HelicopterExplosionEffect);
}

void TankBulletFire::Start() {
    _rb = Object().GetComponent<engine::RigidBody>();
    StartRoutine(SelfDestruct());
}

engine::Routine TankBulletFire::SelfDestruct() {
    co_await engine::WaitSeconds(kLifetime);
    GetWorld().Destroy(Object());
}

void TankBulletFire::SetTarget(const engine::Vec3& target) {
    engine::SceneNode& node = Node();
    const engine::Vec3 from = node.Position();
    const engine::Vec3 offset = target - from;
    const float length = glm::length(offset);
    // A target closer than kSamePoint gives a zero direction instead of a division by almost zero,
    // and so no push.
    _direction = length < kSamePoint ? engine::Vec3(0) : offset / length;
    _target = target;
    node.LookAt(target);
    // Looked up here as well as in Start, because PlayerTankFire calls this straight after
    // spawning the shell, when Start may not have run yet.
    _rb = Object().GetComponent<engine::RigidBody>();
    if (engine::RigidBody* body = _rb.Get())
        body->AddForce(_direction * _bulletSpeed, engine::ForceMode::Impulse);
    node.Detach();
}

void TankBulletFire::FixedUpdate() {
    // The step ahead: a shell crossing a target between two steps would never touch it.
    const engine::RigidBody* body = _rb.Get();
    if (_hit || !body) return;
    const engine::Vec3 velocity = body->Velocity();
    // The distance covered in one step: at 100 units a second and a step of 0.02 s, the ray is 2
    // units long.
    const float distance = glm::length(velocity) * GetWorld().GetClock().fixedDeltaTime;
    if (distance <= 0) return;
    // Trigger colliders are included because a target's collider may be one; the loop then drops
    // those that are not targets.
    for (const engine::RaycastHit& hit : GetWorld().System<engine::PhysicsWorld>().RaycastAll(
             Node().Position(), velocity, distance, engine::kAllLayers,
             engine::TriggerInteraction::Collide)) {
        engine::SceneObject& o = hit.collider->Object();
        // Skips the shell's own collider and the tank that fired it.
        if (&o == &Object() || o.CompareTag("Player")) continue;
        // Trigger volumes of the course (road segments, the gate) are not things to hit.
        if (hit.collider->IsTrigger() && !IsTarget(o)) continue;
        // Moved first, because Hit reads the shell's position for the sound, the explosion and the
        // damage point.
        Node().SetPosition(hit.point);
        Hit(*hit.collider);
        return;
    }
}

void TankBulletFire::OnTriggerEnter(engine::Collider& other) {
    if (_hit) return;
    Hit(other);
}

void TankBulletFire::Hit(engine::Collider& other) {
    // Set before anything else, so the look-ahead and the trigger callback cannot both count a
    // contact.
    _hit = true;
    engine::SceneObject& o = other.Object();
    const engine::Vec3 here = Node().Position();
    GameSounds::PlayAt(Cue::ShellHit, here);
    if (o.CompareTag("Enemy")) {
        engine::Log::Info("Hit Enemy");
        Explode(_explosionEffect, here);
        if (EnemyHealth* health = HealthOf(o)) health->takeDamage(kShellDamage, here);
    } else if (o.CompareTag("Rocket")) {
        // A rocket has no health to wear down: it is destroyed outright, and the blast is placed
        // at the rocket, not at the shell.
        engine::Log::Info("hit Rocket");
        Explode(_HelicopterExplosionEffect, o.Node().Position());
        GameSounds::PlayAt(Cue::Explosion, o.Node().Position(), 0.7f);
        GetWorld().Destroy(o);
    } else if (o.CompareTag("Helicopter")) {
        engine::Log::Info("Hit Enemy");
        Explode(_HelicopterExplosionEffect, here);
        if (EnemyHealth* health = HealthOf(o)) health->takeDamage(kShellDamage, here);
    } else {
        Explode(_explosionEffect, here);
    }
    // After the damage: a wreck shakes harder, and this shake is dropped while that one runs.
    ShakeMainCamera();
    GetWorld().Destroy(Object());
}

void TankBulletFire::Explode(const engine::Asset<engine::Template>& effect, const engine::Vec3& where) {
    if (effect) GetWorld().Instantiate(*effect, where, engine::Quat(1, 0, 0, 0));
}

}  // namespace Vellicor
