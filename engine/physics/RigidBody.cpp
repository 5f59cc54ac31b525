/*
 * Carries a body component's settings, velocities and forces into its slot in the physics world.
 * The slot exists between OnEnable and OnDisable, and Impl's destructor also clears slot_, so each
 * use tests it first. Without a slot, settings and velocities stay in the component's own fields
 * and forces are dropped. With one, pushes act on the Bullet body at once. Kinematic bodies ignore
 * velocities and forces and instead take a target pose from MovePosition and MoveRotation, which
 * the next step applies and writes to the node.
 */
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {
bool IsZero(const Vec3& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}
// A non-finite value would spread through the whole simulation island; refuse it.
bool Usable(const RigidBody& body, const Vec3& v, const char* what) {
    if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
    Log::Warning(body.MessagePrefix() + what + " is not a number; ignored");
    return false;
}
}  // namespace

// If the physics world was destroyed first, it has cleared slot_, and physics_ must not be
// followed.
RigidBody::~RigidBody() {
    if (slot_) physics_->impl_->RemoveBody(*this);
}

void RigidBody::OnEnable() {
    physics_ = &GetWorld().System<PhysicsWorld>();
    physics_->impl_->AddBody(*this);
}

void RigidBody::OnDisable() {
    if (slot_) physics_->impl_->RemoveBody(*this);
}

void RigidBody::SettingsChanged() {
    if (!slot_) return;
    // While this flag is set, Sync runs SyncBody on the body even if its node hasn't moved.
    slot_->settingsDirty = true;
    // At once, so a force or velocity set next sees the new mass and mode.
    physics_->impl_->ApplySettings(*slot_);
}

void RigidBody::SetMass(float mass) {
    mass_ = mass;
    SettingsChanged();
}
void RigidBody::SetKinematic(bool kinematic) {
    isKinematic_ = kinematic;
    SettingsChanged();
}
void RigidBody::SetUseGravity(bool use) {
    useGravity_ = use;
    SettingsChanged();
}
void RigidBody::SetDetectCollisions(bool detect) {
    detectCollisions_ = detect;
    SettingsChanged();
}
// Drag skips SettingsChanged: PrepareStep reads it from the slot at each step and divides the
// velocity by 1 + dt * drag. With dt 0.02 and drag 5, a speed of 11 becomes 10.
void RigidBody::SetDrag(float drag) {
    drag_ = drag;
    if (slot_) slot_->drag = drag;
}
void RigidBody::SetAngularDrag(float drag) {
    angularDrag_ = drag;
    if (slot_) slot_->angularDrag = drag;
}
void RigidBody::SetConstraints(uint32_t constraints) {
    constraints_ = constraints;
    SettingsChanged();
}

Vec3 RigidBody::Velocity() const {
    return slot_ ? FromBt(slot_->rb->getLinearVelocity()) : pendingVelocity_;
}

void RigidBody::SetVelocity(const Vec3& velocity) {
    if (!Usable(*this, velocity, "velocity")) return;
    if (!slot_) {
        pendingVelocity_ = velocity;
        return;
    }
    btRigidBody& rb = *slot_->rb;
    if (slot_->kinematic) return;
    // The linear factor is 0 on a frozen axis, so a velocity set from outside can't break a
    // constraint.
    rb.setLinearVelocity(ToBt(velocity) * rb.getLinearFactor());
    // Setting a zero velocity doesn't wake a sleeping body, which is still anyway.
    if (!IsZero(velocity)) rb.activate(true);
}

Vec3 RigidBody::AngularVelocity() const {
    return slot_ ? FromBt(slot_->rb->getAngularVelocity()) : pendingAngularVelocity_;
}

void RigidBody::SetAngularVelocity(const Vec3& velocity) {
    if (!Usable(*this, velocity, "angular velocity")) return;
    if (!slot_) {
        pendingAngularVelocity_ = velocity;
        return;
    }
    btRigidBody& rb = *slot_->rb;
    if (slot_->kinematic) return;
    rb.setAngularVelocity(ToBt(velocity) * rb.getAngularFactor());
    if (!IsZero(velocity)) rb.activate(true);
}

Vec3 RigidBody::Position() const {
    return Node().Position();
}
Quat RigidBody::Rotation() const {
    return Node().Rotation();
}
// The centre of mass is stored relative to the node and turned with it; node scale is not applied
// here. Without a slot the node's own position stands in.
Vec3 RigidBody::WorldCenterOfMass() const {
    const Vec3 com = slot_ ? slot_->com : Vec3(0);
    return Node().Position() + Node().Rotation() * com;
}

// Force and Acceleration add up in Bullet until the next step and act over its duration. Impulse
// and VelocityChange alter the velocity immediately, so Velocity() shows them right after the
// call. A zero force returns early and wakes nothing.
void RigidBody::AddForce(const Vec3& force, ForceMode mode) {
    if (!slot_ || slot_->kinematic || IsZero(force) || !Usable(*this, force, "force")) return;
    btRigidBody& rb = *slot_->rb;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Bullet divides by the mass again, so bodies of any mass gain the same acceleration.
            rb.applyCentralForce(f * slot_->mass);
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Written straight to the velocity, so the factor that holds frozen axes has to be
            // applied by hand.
            rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
}

void RigidBody::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode) {
    if (!slot_ || slot_->kinematic || IsZero(force) || !Usable(*this, force, "force") ||
        !Usable(*this, position, "force position"))
        return;
    btRigidBody& rb = *slot_->rb;
    // Bullet expects the lever arm from the centre of mass, in world axes, not a world position.
    const btVector3 arm = ToBt(position - WorldCenterOfMass());
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyForce(f, arm);
            break;
        case ForceMode::Acceleration:
            rb.applyForce(f * slot_->mass, arm);
            break;
        case ForceMode::Impulse:
            rb.applyImpulse(f, arm);
            break;
        case ForceMode::VelocityChange:
            // An impulse of mass times v changes the linear velocity by v, and the arm adds the
            // matching spin.
            rb.applyImpulse(f * slot_->mass, arm);
            break;
    }
    rb.activate(true);
}

void RigidBody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (!slot_ || slot_->kinematic || IsZero(torque) || !Usable(*this, torque, "torque")) return;
    btRigidBody& rb = *slot_->rb;
    const btVector3 t = ToBt(torque);
    // Torque that gives the angular acceleration `t`: I * t, in the body's principal frame.
    auto inertiaTimes = [&](const btVector3& w) {
        const btMatrix3x3& basis = rb.getWorldTransform().getBasis();
        // The local inertia is a diagonal, valid along the body's own axes: turn the vector into
        // them, scale it, turn it back. For an unrotated body with inertia (2, 3, 4), an
        // acceleration of (0, 1, 0) needs a torque of (0, 3, 0).
        return basis * ((basis.transpose() * w) * rb.getLocalInertia());
    };
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            rb.applyTorque(inertiaTimes(t));
            break;
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            break;
    }
    rb.activate(true);
}

// The push acts on the centre of mass and so causes no spin. Distance is measured from the real
// position, while the direction comes from a point lowered by upwardsModifier, so lifting the push
// doesn't weaken it.
void RigidBody::AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!slot_ || slot_->kinematic || !(radius > 0) || !std::isfinite(force) ||
        !std::isfinite(upwardsModifier) || !Usable(*this, position, "explosion position"))
        return;
    const Vec3 com = WorldCenterOfMass();
    const float distance = glm::length(com - position);
    if (!(distance <= radius)) return;
    // Linear, from full force at the centre to none at the radius: force 100, radius 10 and
    // distance 4 give 60.
    const float falloff = 1.0f - distance / radius;
    // With the body 3 to the side and a modifier of 4, this is (3, 4, 0), or (0.6, 0.8, 0) once
    // normalized.
    Vec3 direction = com - (position - Vec3(0, upwardsModifier, 0));
    const float length = glm::length(direction);
    // A body right at the origin of the push has no direction of its own and goes straight up.
    direction = length > 1e-6f ? direction / length : Vec3(0, 1, 0);
    AddForce(direction * (force * falloff), mode);
}

// A body that is not kinematic is teleported through its node, and the next sync notices the new
// pose version. A kinematic one keeps its node where it is until the step.
void RigidBody::MovePosition(const Vec3& position) {
    if (!slot_ || !slot_->kinematic) {
        Node().SetPosition(position);
        return;
    }
    // The first move since the last step fills in the other half of the pose from the node. A
    // later MoveRotation then keeps this position, so the two calls combine in either order.
    if (!slot_->hasMove) slot_->moveRot = Node().Rotation();
    slot_->hasMove = true;
    slot_->movePos = position;
}

void RigidBody::MoveRotation(const Quat& rotation) {
    if (!slot_ || !slot_->kinematic) {
        Node().SetRotation(rotation);
        return;
    }
    if (!slot_->hasMove) slot_->movePos = Node().Position();
    slot_->hasMove = true;
    slot_->moveRot = glm::normalize(rotation);
}

void RigidBody::Sleep() {
    if (!slot_ || slot_->kinematic) return;
    btRigidBody& rb = *slot_->rb;
    // A sleeping body must be still, since PrepareStep takes it to be so, and changing the state
    // alone leaves the velocity in place.
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    if (slot_) slot_->rb->activate(true);
}

bool RigidBody::IsSleeping() const {
    return slot_ && slot_->rb->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::Fields(FieldVisitor& v) {
    v("mass", mass_);
    v("drag", drag_);
    v("angularDrag", angularDrag_);
    v("useGravity", useGravity_);
    v("isKinematic", isKinematic_);
    v("detectCollisions", detectCollisions_);
    v("constraints", constraints_);
    // Reading fills the fields without going through the setters, so the live body is updated
    // once, after the last field.
    if (v.IsReading()) SettingsChanged();
}

}  // namespace engine
