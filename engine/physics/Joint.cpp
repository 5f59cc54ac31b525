/*
 * Holds two bodies together with a Bullet cone-twist constraint. Enabling a joint only registers a
 * slot; SyncJoints makes the constraint once both bodies are in the world with settled shapes, and
 * makes it again when a body or its centre of mass changes. Dropping a constraint keeps the slot,
 * so the joint can connect again, while RemoveJoint ends both.
 */
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using namespace physics_detail;

namespace {

// Turns +x (Bullet's twist axis) onto `axis`.
Quat TwistFrame(const Vec3& axis) {
    const float len = glm::length(axis);
    const Vec3 a = len > 1e-6f ? axis / len : Vec3(1, 0, 0);
    const Vec3 x(1, 0, 0);
    const float d = glm::dot(x, a);
    if (d > 0.99999f) return Quat(1, 0, 0, 0);
    // Close to -x both 1 + d and the cross product vanish, leaving nothing to normalize, so a half
    // turn about y is used.
    if (d < -0.99999f) return glm::angleAxis(3.14159265f, Vec3(0, 1, 0));
    // Normalizing (1 + cos, cross) gives the half-angle quaternion without trigonometry: for axis
    // (0, 1, 0), d is 0 and the cross product (0, 0, 1), which gives 90 degrees about z.
    return glm::normalize(Quat(1 + d, glm::cross(x, a)));
}

}  // namespace

Joint::~Joint() {
    if (slot_ && physics_) physics_->impl_->RemoveJoint(*this);
}

void Joint::Fields(FieldVisitor& v) {
    v("connectedBody", connectedBody);
    v("anchor", anchor);
    v("axis", axis);
    v("swingLimit", swingLimit);
    v("twistLimit", twistLimit);
}

void Joint::OnEnable() {
    physics_ = &GetWorld().System<PhysicsWorld>();
    physics_->impl_->AddJoint(*this);
}

void Joint::OnDisable() {
    if (slot_) physics_->impl_->RemoveJoint(*this);
}

bool Joint::IsConnected() const {
    return slot_ && slot_->constraint;
}

namespace physics_detail {

void Impl::AddJoint(Joint& j) {
    if (j.slot_) return;
    auto slot = std::make_unique<JointSlot>();
    slot->joint = &j;
    // The joint's raw pointer stays valid when the vector grows, because the slot itself is on the
    // heap.
    j.slot_ = slot.get();
    joints.push_back(std::move(slot));
}

void Impl::RemoveJoint(Joint& j) {
    JointSlot* slot = j.slot_;
    if (!slot) return;
    DropJoint(*slot);
    j.slot_ = nullptr;
    joints.erase(std::find_if(joints.begin(), joints.end(),
                              [slot](const std::unique_ptr<JointSlot>& p) { return p.get() == slot; }));
}

void Impl::DropJoint(JointSlot& j) {
    if (j.constraint) {
        // Bullet's world keeps a raw pointer, so the constraint must leave it before being
        // destroyed.
        world.removeConstraint(j.constraint.get());
        j.constraint.reset();
    }
    j.a = j.b = nullptr;
}

void Impl::DropJointsOf(const BodySlot& b) {
    for (auto& j : joints)
        if (j->constraint && (j->a == &b || j->b == &b)) DropJoint(*j);
}

void Impl::SyncJoints() {
    for (auto& slot : joints) {
        JointSlot& j = *slot;
        Joint& joint = *j.joint;
        auto found = bodyByObject.find(&joint.Object());
        BodySlot* a = found == bodyByObject.end() ? nullptr : found->second;
        RigidBody* other = joint.connectedBody.Get();
        BodySlot* b = other ? other->slot_ : nullptr;
        // A live constraint was made with non-null a and b, so once they match, a->com and b->com
        // can be read. The frames are relative to the centres of mass, and a shifted centre makes
        // them stale.
        if (j.constraint && j.a == a && j.b == b && a->com == j.comA && b->com == j.comB) continue;
        DropJoint(j);
        if (!a || !b || a == b) {
            // A connected body that exists but has no slot gets no warning here; the joint is
            // tried again at the next sync.
            if (!j.warned && (!a || !other || a == b))
                Log::Warning(joint.MessagePrefix() +
                             (!a       ? "its object has no RigidBody"
                              : !other ? "no connectedBody"
                                       : "it joins a body to itself") +
                             "; it holds nothing");
            j.warned = true;
            continue;
        }
        if (!a->inWorld || !b->inWorld || a->shapeDirty || b->shapeDirty) continue;
        const SceneNode& node = joint.Node();
        const Vec3 pivot = node.TransformPoint(joint.anchor);
        const Quat frame = node.Rotation() * TwistFrame(joint.axis);
        // One NaN or infinite coordinate makes the sum non-finite, so a single test covers all
        // three.
        if (!std::isfinite(pivot.x + pivot.y + pivot.z)) continue;
        const btTransform pivotFrame(ToBt(frame), ToBt(pivot));
        // Both frames describe the same world pose, so the joint starts at rest. An unrotated body
        // centred at (0, 2, 0) with the pivot at (0, 3, 0) gets the local origin (0, 1, 0).
        const btTransform inA = a->rb->getWorldTransform().inverse() * pivotFrame;
        const btTransform inB = b->rb->getWorldTransform().inverse() * pivotFrame;
        auto constraint = std::make_unique<btConeTwistConstraint>(*a->rb, *b->rb, inA, inB);
        const float swing = std::clamp(joint.swingLimit, 0.0f, 180.0f) * kDegToRad;
        const float twist = std::clamp(joint.twistLimit, 0.0f, 180.0f) * kDegToRad;
        constraint->setLimit(swing, swing, twist);
        world.addConstraint(constraint.get(), true);  // the joined bodies do not collide
        j.constraint = std::move(constraint);
        j.a = a;
        j.b = b;
        j.comA = a->com;
        j.comB = b->com;
        a->rb->activate(true);
        b->rb->activate(true);
        MarkMoved(*a);  // the step must not pass them by as asleep
        MarkMoved(*b);
    }
}

}  // namespace physics_detail
}  // namespace engine
