/*
 * Connects colliders to the Bullet world held by PhysicsWorld. Enabling a collider registers it
 * with the physics Impl, and a non-null slot_ then marks it as registered. Setters store their
 * value and call ShapeChanged, which marks the slot dirty and queues it instead of rebuilding
 * anything on the spot. Each shape class hands over its parameters through Describe.
 */
#include <algorithm>

#include "engine/core/FieldVisitor.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

using physics_detail::ShapeDesc;

Collider::~Collider() {
    // physics_ stays null until the first OnEnable, so slot_ is tested before it is followed.
    if (slot_) physics_->impl_->RemoveCollider(*this);
}

void Collider::OnEnable() {
    physics_ = &GetWorld().System<PhysicsWorld>();
    physics_->impl_->AddCollider(*this);
}

void Collider::OnDisable() {
    if (slot_) physics_->impl_->RemoveCollider(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    // Solid and trigger colliders live in different Bullet objects: re-enter the world.
    if (slot_) {
        physics_->impl_->RemoveCollider(*this);
        physics_->impl_->AddCollider(*this);
    }
}

void Collider::SetCenter(const Vec3& center) {
    center_ = center;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    if (!slot_) return;
    slot_->dirty = true;
    physics_->impl_->Queue(*slot_);
    // A solid collider is part of its body's shape, so the body is marked as well; a trigger is
    // not.
    if (slot_->owner && !slot_->trigger) slot_->owner->shapeDirty = true;
}

RigidBody* Collider::AttachedBody() const {
    return slot_ && slot_->owner ? slot_->owner->body : nullptr;
}

bool Collider::GetBounds(Vec3& min, Vec3& max) const {
    if (!slot_) return false;
    physics_->impl_->PrepareQueries();
    // Tested only after PrepareQueries, which brings pending changes up to date first.
    if (!slot_->shape) return false;
    btTransform t;
    if (slot_->object && slot_->inWorld) {
        t = slot_->object->getWorldTransform();
    } else if (slot_->owner && slot_->owner->inWorld &&
               std::find(slot_->owner->parts.begin(), slot_->owner->parts.end(), slot_) !=
                   slot_->owner->parts.end()) {
        const physics_detail::BodySlot& b = *slot_->owner;
        // The body's Bullet transform sits at its centre of mass, so the part's offset is taken
        // from there: with bodyPos.x 2 and com.x 0.5 the part lies 1.5 along the body's x axis.
        t = b.rb->getWorldTransform() *
            btTransform(physics_detail::ToBt(slot_->bodyRot), physics_detail::ToBt(slot_->bodyPos - b.com));
    } else {
        return false;
    }
    btVector3 lo, hi;
    slot_->shape->getAabb(t, lo, hi);
    min = physics_detail::FromBt(lo);
    max = physics_detail::FromBt(hi);
    return true;
}

void Collider::Fields(FieldVisitor& v) {
    // Read into a copy: writing isTrigger_ directly would make SetTrigger see no change and skip
    // re-entering the world.
    bool trigger = isTrigger_;
    v("isTrigger", trigger);
    v("center", center_);
    if (v.IsReading()) {
        SetTrigger(trigger);
        ShapeChanged();
    }
}

// ---- shapes ----

void BoxCollider::SetSize(const Vec3& size) {
    size_ = size;
    ShapeChanged();
}
void BoxCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("size", size_);
}
// Members a box does not use keep their defaults, so they never make two descriptions compare
// unequal.
ShapeDesc BoxCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Box;
    d.center = Center();
    d.size = size_;
    return d;
}

void SphereCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}
void SphereCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", radius_);
}
ShapeDesc SphereCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Sphere;
    d.center = Center();
    d.radius = radius_;
    return d;
}

void CapsuleCollider::SetRadius(float radius) {
    radius_ = radius;
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    height_ = height;
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    direction_ = axis;
    ShapeChanged();
}
void CapsuleCollider::Fields(FieldVisitor& v) {
    Collider::Fields(v);
    v("radius", radius_);
    v("height", height_);
    v("direction", direction_);
}
ShapeDesc CapsuleCollider::Describe() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Capsule;
    d.center = Center();
    d.radius = radius_;
    // Passed on as the full height: radius 0.5 and height 2 leave a straight middle of 1.
    d.height = height_;
    d.direction = direction_;
    return d;
}

SceneObject& Collision::Object() const {
    return collider->Object();
}

}  // namespace engine
