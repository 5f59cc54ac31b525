/*
 * Keeps a vehicle's health and turns the vehicle into loose debris when that runs out. Damage
 * enters through takeDamage, called directly or by the two contact handlers when the tank rams the
 * vehicle, and Destruction follows once health is 0 or less. Start must have gathered the bodies
 * first, because Destruction frees and throws exactly those. Afterwards Update only watches the
 * pieces fall and switches them off far below the road. isDestroyed guards every entry, so the
 * payout and the swap to the wreck happen once.
 */
#include "game/shooter/EnemyHealth.h"

#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/services/Haptics.h"
#include "engine/spline/Spline.h"
#include "game/common/CameraExtensions.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyManager.h"
#include "game/shooter/EnemyHealthSlider.h"
#include "game/shooter/HelicopterMovement.h"
#include "game/shooter/HitFlash.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/TurretScript.h"

namespace Vellicor {

namespace {
constexpr float kTooClose = 1e-05f;

// snprintf cuts the text to the buffer, so very large coordinates are shortened rather than
// written past its end.
std::string TwoDecimals(const engine::Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}
}  // namespace

void EnemyHealth::Fields(engine::FieldVisitor& v) {
    v("_MaxHealth", _MaxHealth);
    v("_damagedModel", _damagedModel);
    v("_smokeEffect", _smokeEffect);
    v("_explosionEffect", _explosionEffect);
    v("_deathExplosionForce", _deathExplosionForce);
    v("_deathExplosionTorque", _deathExplosionTorque);
    v("_turretScript", _turretScript);
    v("_standardModel", _standardModel);
    v("_collisionDamage", _collisionDamage);
    v("_coinsEarned", _coinsEarned);
}

// The bar is shared, so it shows whichever vehicle wrote to it last. Without a bar in the level
// the reference stays null and damage is counted without being shown.
void EnemyHealth::OnEnable() {
    _healthSlider = nullptr;
    if (const EnemyHealthSlider* bar = GetWorld().FindComponent<EnemyHealthSlider>()) {
        _healthSlider = bar->getEnemySlider();
        if (engine::Slider* slider = _healthSlider.Get()) slider->SetValue(1);
    }
}

void EnemyHealth::CollectBodies(engine::SceneObject& root, std::vector<engine::Ref<engine::RigidBody>>& out) {
    out.clear();
    for (engine::RigidBody* body : root.GetComponentsInChildren<engine::RigidBody>())
        out.emplace_back(body);
}

void EnemyHealth::Start() {
    _enemyRigidBody = Object().GetComponent<engine::RigidBody>();
    _currentHealth = _MaxHealth;
    _boxCollider = Object().GetComponent<engine::BoxCollider>();
    if (engine::SceneObject* wreck = _damagedModel.Get()) {
        // The wreck is switched on just for the search, which leaves out inactive parts unless
        // asked for them. Without this the list would stay empty and no piece would be thrown.
        wreck->SetActive(true);
        CollectBodies(*wreck, _allRigidbodies);
        wreck->SetActive(false);
    } else {
        // With no wreck model the vehicle's own bodies serve as the pieces.
        CollectBodies(Object(), _allRigidbodies);
    }
    // The same body as _enemyRigidBody for now. Destruction points that one at the wreck, while
    // this one keeps naming the vehicle's root.
    _carBody = Object().GetComponent<engine::RigidBody>();
    _follower = Object().GetComponent<engine::SplineFollower>();
    if (engine::SceneObject* smoke = _smokeEffect.Get()) smoke->SetActive(false);
}

void EnemyHealth::Update() {
    if (!_piecesFalling) return;
    // Cleared first and set again by any piece still above the limit, so the watch ends by itself
    // once every piece is off or gone. For a vehicle destroyed at height 12, a piece is switched
    // off below -18.
    _piecesFalling = false;
    auto fall = [&](engine::RigidBody* body) {
        if (!body || !body->Object().ActiveSelf()) return;
        if (body->Node().Position().y < _destroyedHeight - kPieceFallDepth)
            body->Object().SetActive(false);
        else
            _piecesFalling = true;
    };
    for (const auto& ref : _allRigidbodies)
        fall(ref.Get());
    // Checked on its own because the main body need not be among the collected pieces. If it is, a
    // second look changes nothing.
    fall(_enemyRigidBody.Get());
}

void EnemyHealth::takeDamage(int _damageAmt, const engine::Vec3& _hitPoint) {
    // A wreck pays once: without this a vehicle that keeps a collider would be destroyed again,
    // and paid for again, by every further shell.
    if (isDestroyed) return;
    engine::Log::Info("Took damage");
    _currentHealth -= static_cast<float>(_damageAmt);
    if (engine::Slider* slider = _healthSlider.Get()) {
        // With a maximum of 100, a hit of 30 sets the bar to 0.7. A maximum of 0 would divide by
        // zero, so the bar is set to 0 instead.
        slider->SetValue(_MaxHealth != 0 ? _currentHealth / _MaxHealth : 0.0f);
        // The shared bar may wait hidden until something is hit, so no level shows an empty bar.
        if (!slider->Object().ActiveSelf()) slider->Object().SetActive(true);
    }
    // Exactly 0 counts as destroyed.
    if (_currentHealth > 0) {
        HitFlash::Play(Object());
        return;
    }
    // The wreck takes the flash: the vehicle that was hit is swapped out for it at once.
    engine::SceneObject* wreck = _damagedModel.Get();
    // Has to come before Destruction, which detaches the pieces: a search from the wreck would no
    // longer find their meshes.
    HitFlash::Play(wreck ? *wreck : Object(), wreck != nullptr);
    Destruction(_hitPoint);
}

void EnemyHealth::Destruction(const engine::Vec3& hitPoint) {
    const GameManager* gm = GameManager::Instance.Get();
    // Harder than a hit's: the shell's own shake (and a ram's on the tank) come after and are
    // dropped while this one runs.
    if (engine::Camera* camera = gm ? gm->mainCam.Get() : nullptr)
        CameraExtensions::Shake(*camera, engine::Vec3(0, 1, 0), kWreckShake);
    if (CurrencyManager* wallet = gm ? gm->coinManager.Get() : nullptr)
        wallet->SpawnCoins3D(Node().Position(), _coinsEarned);
    engine::Haptics::Play(engine::HapticType::SoftImpact);
    GameSounds::PlayAt(Cue::Explosion, Node().Position());
    if (HelicopterMovement* helicopter = Object().GetComponent<HelicopterMovement>())
        helicopter->stopShooting();
    if (TurretScript* turret = _turretScript.Get()) turret->stopFiring();

    if (engine::SceneObject* wreck = _damagedModel.Get()) {
        if (engine::SceneObject* standard = _standardModel.Get()) standard->SetActive(false);
        wreck->SetActive(true);
        wreck->Node().Detach();
        // From here on the main body is the wreck's, so the death impulse below and the push in
        // Ram, which runs after takeDamage, move the wreck and not the empty root. If the wreck
        // has no body of its own, both are skipped.
        _enemyRigidBody = wreck->GetComponent<engine::RigidBody>();
    }
    if (engine::RigidBody* body = _enemyRigidBody.Get()) body->SetKinematic(false);
    // The spline must let go, or it would go on placing the vehicle along the road against the
    // physics. A null spline also keeps EnemyCopFollow from taking the wreck for a car at its
    // road's end.
    if (engine::SplineFollower* follower = _follower.Get()) {
        follower->SetSpline(nullptr);
        follower->follow = false;
        follower->SetEnabled(false);
    }

    if (engine::BoxCollider* box = _boxCollider.Get()) box->SetEnabled(false);
    for (const auto& ref : _allRigidbodies) {
        engine::RigidBody* body = ref.Get();
        if (!body) continue;
        // Each piece becomes a falling body with no parent, so that it moves on its own and not
        // with the wreck.
        body->SetKinematic(false);
        body->SetUseGravity(true);
        body->Node().Detach();
    }
    // Without a wreck model this is the main body itself, and it keeps the speed it had.
    if (engine::RigidBody* car = _carBody.Get()) {
        car->SetKinematic(false);
        // Emptied by the wreck's leaving, the root touches nothing: it stays where the vehicle
        // died, with the smoke, rather than flying on at the vehicle's speed for the rest of the level.
        if (car != _enemyRigidBody.Get()) {
            car->SetVelocity(engine::Vec3(0));
            car->SetAngularVelocity(engine::Vec3(0));
        }
    }

    // Starts at 1: the first body found keeps its velocity and gets no blast. The others are
    // stopped first, so that their flight comes from the blast around the hit point alone.
    // VelocityChange leaves mass out, so heavy and light parts are thrown alike.
    for (size_t i = 1; i < _allRigidbodies.size(); ++i) {
        engine::RigidBody* body = _allRigidbodies[i].Get();
        if (!body) continue;
        body->SetVelocity(engine::Vec3(0));
        body->Node().Detach();
        body->AddExplosionForce(kPartsExplosionForce, hitPoint, kPartsExplosionRadius, 0,
                                engine::ForceMode::VelocityChange);
    }
    if (engine::SceneObject* smoke = _smokeEffect.Get()) smoke->SetActive(true);
    // Comes after the velocities were cleared, which would otherwise wipe out the push. The
    // default torque turns the body about the vertical axis.
    if (engine::RigidBody* body = _enemyRigidBody.Get()) {
        body->AddForce(_deathExplosionForce, engine::ForceMode::Impulse);
        body->AddTorque(_deathExplosionTorque, engine::ForceMode::Impulse);
    }
    isDestroyed = true;
    // The root's height is the base from which Update measures how far the pieces have fallen.
    _destroyedHeight = Node().Position().y;
    _piecesFalling = true;
}

void EnemyHealth::SpawnExplosion() {
    if (_explosionEffect) GetWorld().Instantiate(*_explosionEffect, Node().Position(), Node().Rotation());
}

void EnemyHealth::Ram(engine::SceneObject& tank, bool logDirection) {
    const engine::Vec3 offset = Node().Position() - tank.Node().Position();
    const float length = glm::length(offset);
    // The direction from the tank to the vehicle: an offset of (3, 0, 4) has length 5 and gives
    // (0.6, 0, 0.8), a push of (300, 0, 400). When both stand on the same spot the direction is
    // zero, which avoids a division by zero and leaves the vehicle unpushed.
    const engine::Vec3 d = length <= kTooClose ? engine::Vec3(0) : offset / length;
    if (engine::RigidBody* body = _enemyRigidBody.Get())
        body->AddForce(d * kRamImpulse, engine::ForceMode::Impulse);
    if (logDirection) engine::Log::Info("forcenormalized : " + TwoDecimals(d));
    if (TankDamage* damage = tank.GetComponent<TankDamage>()) damage->TakeDamage(_collisionDamage);
}

void EnemyHealth::OnCollisionEnter(const engine::Collision& collision) {
    engine::SceneObject& other = collision.Object();
    // A wreck is debris: it neither fights nor pays again.
    if (!other.CompareTag("Player") || isDestroyed) return;
    SpawnExplosion();
    // 999 takes the default health of 100 to -899, so one ram wrecks the vehicle; only more than
    // 999 health would survive it. The vehicle's own position is the hit point, so the pieces fly
    // out from there.
    takeDamage(kRamDamage, Node().Position());
    Ram(other, true);
}

void EnemyHealth::OnTriggerEnter(engine::Collider& other) {
    engine::SceneObject& tank = other.Object();
    if (!tank.CompareTag("Player") || isDestroyed) return;
    SpawnExplosion();
    engine::Log::Info("Adding force for collision");
    // Unlike in a collision, the follower is switched off before the damage, so the vehicle leaves
    // its road even if it survives.
    if (engine::SplineFollower* follower = _follower.Get()) follower->SetEnabled(false);
    takeDamage(kRamDamage, Node().Position());
    Ram(tank, false);
}

}  // namespace Vellicor
