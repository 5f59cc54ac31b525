/*
 * Keeps the Bullet bodies in step with their RigidBody components and scene nodes. AddBody makes
 * the record and queues the colliders below it; SyncBody later applies settings, reconciles the
 * pose and either rebuilds the shape or just makes sure the body is in the world. Bullet puts a
 * body's origin at its centre of mass, so poses pass through BodySlot::com both ways:
 * PlaceFromNode adds it, WriteNode takes it off. The dirty flags carry work from one method to the
 * next, so settings come before pose, and pose before shape.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Limits.h"
#include "engine/physics/PhysicsSupport.h"

namespace engine::physics_detail {

namespace {
// Below these a body may fall asleep (after two seconds); Bullet's defaults put slowly rolling
// bodies to sleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
// A compound with more parts than this gets Bullet's AABB tree over its children; with eight or
// fewer they are tested one by one.
constexpr int kCompoundTreeThreshold = 8;
}  // namespace

// A second RigidBody on the same object is refused before its slot_ is set. The accepted one does
// not enter the world here; SyncBody sees to that once its colliders are known.
void Impl::AddBody(RigidBody& r) {
    SceneObject& object = r.Object();
    if (bodyByObject.count(&object)) {
        Log::Warning(r.MessagePrefix() + "the object already has a RigidBody; this one is ignored");
        return;
    }
    auto b = std::make_unique<BodySlot>();
    b->body = &r;
    b->node = &r.Node();
    b->serial = nextSerial++;
    b->compound = std::make_unique<btCompoundShape>(false);
    b->motion = std::make_unique<TargetMotionState>();
    // Mass and inertia of 1 are only placeholders: ApplySettings and RebuildBody put in the real
    // values.
    btRigidBody::btRigidBodyConstructionInfo info(1, b->motion.get(), b->compound.get(), btVector3(1, 1, 1));
    b->rigid = std::make_unique<btRigidBody>(info);
    b->rb = b->rigid.get();
    MarkMoved(*b);
    b->rb->setUserIndex(kTagBody);
    b->rb->setUserPointer(b.get());
    b->rb->setSleepingThresholds(kSleepLinear, kSleepAngular);
    r.slot_ = b.get();
    bodyByObject[&object] = b.get();
    // Must come before the velocities, as it sets the factors they are multiplied by: with
    // FreezePositionY the linear factor is (1, 0, 1), so a pending (2, 5, 0) becomes (2, 0, 0).
    ApplySettings(*b);
    b->rb->setLinearVelocity(ToBt(r.pendingVelocity_) * b->rb->getLinearFactor());
    b->rb->setAngularVelocity(ToBt(r.pendingAngularVelocity_) * b->rb->getAngularFactor());
    r.pendingVelocity_ = r.pendingAngularVelocity_ = Vec3(0);
    // Colliders below may now belong to this body.
    for (Collider* c : object.GetComponentsInChildren<Collider>(true))
        if (c->slot_) {
            c->slot_->pendingOwner = true;
            Queue(*c->slot_);
        }
    // Serials only grow and records are appended, so the list stays ordered by serial. The record
    // itself stays put on the heap, which keeps the raw pointers handed out above good when the
    // vector grows.
    bodies.push_back(std::move(b));
}

// The body leaves the world first, since the world holds a raw pointer to the btRigidBody that the
// last statement destroys. Its colliders live on without an owner and are queued, so that the next
// SyncColliders looks for another body.
void Impl::RemoveBody(RigidBody& r) {
    BodySlot* b = r.slot_;
    if (!b) return;
    RemoveFromWorld(*b);
    for (ColliderSlot* c : b->children) {
        c->owner = nullptr;
        c->pendingOwner = true;
        Queue(*c);
    }
    for (ColliderSlot* c : b->triggers) {
        c->owner = nullptr;
        c->pendingOwner = true;
        c->refilter = true;  // its pairs were admitted for a body
        Queue(*c);
    }
    bodyByObject.erase(&r.Object());
    r.slot_ = nullptr;
    bodies.erase(std::find_if(bodies.begin(), bodies.end(),
                              [b](const std::unique_ptr<BodySlot>& p) { return p.get() == b; }));
}

// ---- bodies ----

void Impl::ApplySettings(BodySlot& b) {
    const RigidBody& r = *b.body;
    btRigidBody& rb = *b.rb;
    float mass = r.mass_;
    // Negated so that NaN, which fails the comparison, is also replaced by 1, like zero, negative
    // and infinite values.
    if (!(mass > 0) || !std::isfinite(mass)) {
        Log::Warning(r.MessagePrefix() + "mass " + std::to_string(mass) + " must be positive; using 1");
        mass = 1;
    }
    // Keeps the inverse mass that Bullet stores at 1e7 or less; for the tiniest floats it would
    // overflow to infinity.
    mass = std::max(mass, 1e-7f);
    const bool detectChanged = r.detectCollisions_ != b.detect;
    // Bullet keeps the pairs it admitted under the old mode, so the body is taken out here and put
    // back at the end, once the new flags are in place.
    const bool readd = b.inWorld && (r.isKinematic_ != b.kinematic || detectChanged);
    if (readd) RemoveFromWorld(b);
    // The body's triggers are standalone objects: their pairs were admitted for the old setting.
    if (detectChanged)
        for (ColliderSlot* t : b.triggers) {
            t->refilter = true;
            Queue(*t);
        }
    // Has to be read before the next line overwrites the applied value.
    const bool becameKinematic = r.isKinematic_ && !b.kinematic;
    b.kinematic = r.isKinematic_;
    b.detect = r.detectCollisions_;
    b.drag = r.drag_;
    b.angularDrag = r.angularDrag_;
    b.mass = mass;
    int flags = rb.getCollisionFlags();
    if (b.kinematic) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        // A kinematic body must stay awake, because Bullet derives velocities only for bodies that
        // are not asleep.
        rb.forceActivationState(DISABLE_DEACTIVATION);
        if (becameKinematic) {
            // With target and last pose both at the current pose, the first derived velocity is
            // zero. The target must be set before setMotionState below, which copies it into the
            // world transform.
            b.motion->target = rb.getWorldTransform();
            rb.setInterpolationWorldTransform(rb.getWorldTransform());
        }
        if (!rb.getMotionState()) rb.setMotionState(b.motion.get());  // reads the target: the pose
    } else {
        // Bullet hands every awake dynamic body's pose to its motion state after the step, at
        // some cost; ours are read directly.
        rb.setMotionState(nullptr);
        rb.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // b.inertia is per unit mass, so a new mass needs no rebuild: 0.4 at mass 5 gives 2.
        rb.setMassProps(mass, ToBt(b.inertia * mass));
        // activate() cannot leave DISABLE_DEACTIVATION, so without this a body that was once
        // kinematic would never fall asleep again.
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    if (r.useGravity_) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(ToBt(gravity));
    } else {
        // Without this flag Bullet would hand the body the world's gravity again when AddToWorld
        // adds it.
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(btVector3(0, 0, 0));
    }
    using namespace RigidBodyConstraints;
    const uint32_t c = r.constraints_;
    rb.setLinearFactor(
        btVector3(c & FreezePositionX ? 0 : 1, c & FreezePositionY ? 0 : 1, c & FreezePositionZ ? 0 : 1));
    rb.setAngularFactor(
        btVector3(c & FreezeRotationX ? 0 : 1, c & FreezeRotationY ? 0 : 1, c & FreezeRotationZ ? 0 : 1));
    b.settingsDirty = false;
    if (readd) AddToWorld(b);
}

void Impl::AddToWorld(BodySlot& b) {
    if (b.inWorld) return;
    // Passing both masks keeps Bullet from choosing its own, which would keep kinematic bodies
    // from pairing with static and other kinematic ones.
    world.addRigidBody(b.rb, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    MarkMoved(b);
}

void Impl::RebuildBody(BodySlot& b) {
    btRigidBody& rb = *b.rb;
    // The old pose and centre of mass are needed at the end, to move the origin without moving the
    // node.
    const btTransform before = rb.getWorldTransform();
    const Vec3 oldCom = b.com;
    RemoveFromWorld(b);
    const SceneNode& node = b.body->Node();
    const Vec3 bodyScale = node.LossyScale();
    b.scale = bodyScale;

    float volume = 0;
    b.parts.clear();
    for (ColliderSlot* c : b.children) {
        if (b.parts.size() == limits::kMaxPartsPerBody) {
            // Two compounds collide part pair by part pair: past the limit a step would take
            // gigabytes and seconds. The later colliders stay out, like refused ones.
            if (!b.warnedParts)
                Log::Error(b.body->MessagePrefix() + "" + std::to_string(b.children.size()) +
                           " solid colliders make up this body; only the first " +
                           std::to_string(limits::kMaxPartsPerBody) + " take part (the limit per body)");
            b.warnedParts = true;
            break;
        }
        const SceneNode& cn = c->collider->Node();
        const Vec3 scale = c->sameObject ? bodyScale : cn.LossyScale();
        if (ShapeStale(*c, scale)) BuildShape(*c, scale);
        c->nodeVersion = cn.PoseVersion();
        if (!c->shape) continue;  // refused
        if (c->sameObject) {
            c->bodyPos = ScaledCenter(*c, bodyScale);
            c->bodyRot = Quat(1, 0, 0, 0);
        } else {
            RelativePose(cn, node, c->collider->Center(), bodyScale, c->bodyPos, c->bodyRot);
        }
        if (!Finite(c->bodyPos) || !Finite(c->bodyRot)) {
            if (!c->warnedPose)
                Log::Warning(c->collider->MessagePrefix() +
                             "its pose relative to its body is not a finite number; the collider stays "
                             "out of the physics world until it is fixed");
            c->warnedPose = true;
            continue;
        }
        b.parts.push_back(c);
        volume += c->volume;
    }
    // SlotFor and CollectContacts answer from these two without reading parts, so they must change
    // together with it.
    b.lone = b.parts.size() == 1 ? b.parts[0] : nullptr;
    b.loneSerial = b.lone ? b.lone->serial : 0;
    // Needs the finished parts list for the layer mask. Its result does not matter here, as the
    // body re-enters the world with new pairs anyway.
    ReadLayers(b);
    // Uniform density: the centre of mass is the volume-weighted centre of the parts.
    Vec3 com(0);
    const size_t count = b.parts.size();
    // Volumes 3 and 1 at x = 0 and x = 4 put the centre at x = 1. When no part has volume, all
    // weigh the same, which avoids dividing by zero.
    for (ColliderSlot* c : b.parts)
        com += c->bodyPos * (volume > 0 ? c->volume / volume : 1.0f / static_cast<float>(count));
    // Inertia per unit mass, about the centre of mass, axes of the node.
    glm::mat3 inertia(0);
    for (ColliderSlot* c : b.parts) {
        const float share = volume > 0 ? c->volume / volume : 1.0f / static_cast<float>(count);
        btVector3 local;
        c->shape->calculateLocalInertia(share, local);
        const glm::mat3 rot = glm::mat3_cast(c->bodyRot);
        inertia +=
            rot *
            glm::mat3(glm::vec3(local.x(), 0, 0), glm::vec3(0, local.y(), 0), glm::vec3(0, 0, local.z())) *
            glm::transpose(rot);
        // Parallel axis theorem. In the example above the first part, with share 0.75 and d = (-1,
        // 0, 0), adds 0.75 about y and z and nothing about x.
        const Vec3 d = c->bodyPos - com;
        inertia += share * (glm::dot(d, d) * glm::mat3(1) - glm::outerProduct(d, d));
    }
    b.com = count ? com : Vec3(0);
    // Bullet takes a diagonal inertia, so only the diagonal is kept. A body without parts gets a
    // small non-zero value, which keeps it able to turn.
    b.inertia = count ? Vec3(inertia[0][0], inertia[1][1], inertia[2][2]) : Vec3(0.1f);

    auto compound =
        std::make_unique<btCompoundShape>(count > kCompoundTreeThreshold, static_cast<int>(count));
    for (ColliderSlot* c : b.parts)
        compound->addChildShape(btTransform(ToBt(c->bodyRot), ToBt(c->bodyPos - b.com)), c->shape.get());
    // A lone collider sits at the centre of mass; unrotated, it needs no compound around it.
    const bool lone = count == 1 && b.parts[0]->bodyRot == Quat(1, 0, 0, 0);
    rb.setCollisionShape(lone ? b.parts[0]->shape.get() : compound.get());
    // The old compound may go only now that the rigid body no longer points at it.
    b.compound = std::move(compound);
    int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // A body without usable parts can still move; the flag makes Dispatcher::needsCollision turn
    // its pairs away.
    if (b.parts.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    rb.setCollisionFlags(flags);
    if (!b.kinematic) rb.setMassProps(b.mass, ToBt(b.inertia * b.mass));
    b.shapeDirty = false;

    if (b.placed) {
        // Same node pose, shifted centre of mass.
        const btVector3 shift = before.getBasis() * ToBt(b.com - oldCom);
        btTransform t = before;
        t.setOrigin(before.getOrigin() + shift);
        rb.setWorldTransform(t);
        // Last pose and target shift by the same amount, or a kinematic body would read the new
        // centre as motion and gain velocity.
        btTransform interp = rb.getInterpolationWorldTransform();
        interp.setOrigin(interp.getOrigin() + shift);
        rb.setInterpolationWorldTransform(interp);
        b.motion->target.setOrigin(b.motion->target.getOrigin() + shift);
    } else {
        PlaceFromNode(b);
    }
    rb.updateInertiaTensor();
    MarkMoved(b);
    AddToWorld(b);
}

void Impl::PlaceFromNode(BodySlot& b) {
    btRigidBody& rb = *b.rb;
    SceneNode& n = b.body->Node();
    const Quat rot = n.Rotation();
    const Vec3 pos = n.Position() + rot * b.com;
    // Noted even if the pose is refused below, so ReconcileBody does not try again until the node
    // changes.
    b.localPos = n.LocalPosition();
    b.localRot = n.LocalRotation();
    b.nodeVersion = n.PoseVersion();
    if (!PoseUsable(n, pos, rot, b.warnedPose, "body")) return;
    const btTransform t(ToBt(rot), ToBt(pos));
    rb.setWorldTransform(t);
    if (b.kinematic) {
        // The step sweeps from the last pose to this one.
        b.motion->target = t;
        // The first time there is no last pose to sweep from, so it starts at the target.
        if (!b.placed) rb.setInterpolationWorldTransform(t);
    } else {
        rb.setInterpolationWorldTransform(t);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    b.placed = true;
    MarkMoved(b);
    if (b.inWorld) world.updateSingleAabb(&rb);
}

void Impl::WriteNode(BodySlot& b) {
    const btTransform& t = b.rb->getWorldTransform();
    const Quat rot = FromBt(t.getRotation());
    SceneNode& n = *b.node;
    n.SetPositionAndRotation(FromBt(t.getOrigin()) - rot * b.com, rot);
    // Read back after the write, so that the next ReconcileBody does not take the body's own
    // motion for a teleport.
    b.localPos = n.LocalPosition();
    b.localRot = n.LocalRotation();
    b.nodeVersion = n.PoseVersion();
}

void Impl::ReconcileBody(BodySlot& b) {
    SceneNode& n = b.body->Node();
    if (n.PoseVersion() == b.nodeVersion) return;
    // Scale is baked into the parts' shapes and offsets. This only flags the rebuild; RebuildBody
    // records the new scale.
    if (!SameBits(n.LossyScale(), b.scale)) b.shapeDirty = true;
    // A changed local pose was set by someone (teleport, new parent); otherwise only an ancestor
    // moved, and a dynamic body keeps its pose while its node follows.
    if (!b.placed || b.kinematic || n.LocalPosition() != b.localPos || n.LocalRotation() != b.localRot)
        PlaceFromNode(b);
    else
        WriteNode(b);
}

bool Impl::ReadLayers(BodySlot& b) {
    bool changed = false;
    for (ColliderSlot* c : b.children) {
        const int layer = c->collider->Object().Layer();
        changed = changed || layer != c->layer;
        c->layer = layer;
    }
    // One bit per layer, so parts on layers 0 and 3 give 9. Only parts count here, while the loop
    // above refreshes children left out of the shape too.
    uint32_t layers = 0;
    for (const ColliderSlot* c : b.parts)
        layers |= 1u << c->layer;
    changed = changed || layers != b.layers;
    b.layers = layers;
    return changed;
}

void Impl::SyncBody(BodySlot& b) {
    if (b.settingsDirty) ApplySettings(b);
    // A part on a new layer: its pairs (and Bullet's per-part records) must be made afresh.
    if (ReadLayers(b) && b.inWorld && !b.shapeDirty) RefreshProxy(*b.rb);
    // May set shapeDirty, so it has to run before the test below.
    ReconcileBody(b);
    if (b.shapeDirty)
        RebuildBody(b);
    else
        AddToWorld(b);
}

}  // namespace engine::physics_detail
