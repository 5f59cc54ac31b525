/*
 * Decides which collision objects may meet, takes bodies and colliders out of the Bullet world,
 * and forwards the public physics calls to Impl. Bullet's broadphase asks PairFilter about
 * candidate pairs and gets its answer from Collides; where compounds are involved, PartsMeet then
 * decides for pairs of parts. Both read the same layer matrix, which IgnoreLayerCollision edits,
 * raising refilterAll when a bit changes. An object's user index tells which slot type its user
 * pointer holds, so the two must agree.
 */
#include <bit>
#include <cmath>
#include <string>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace engine {

namespace physics_detail {

// ---- filter ----

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    return impl->Collides(static_cast<const btCollisionObject*>(a->m_clientObject),
                          static_cast<const btCollisionObject*>(b->m_clientObject));
}

// Reduces both objects to a Side, where a null body means a static collider, then refuses the pair
// at the first rule it breaks. An object with neither tag meets nothing.
bool Impl::Collides(const btCollisionObject* a, const btCollisionObject* b) const {
    struct Side {
        const BodySlot* body = nullptr;
        bool trigger = false;
        uint32_t layers = 0;
    };
    auto side = [](const btCollisionObject* o, Side& s) {
        if (o->getUserIndex() == kTagCollider) {
            const auto* c = static_cast<const ColliderSlot*>(o->getUserPointer());
            s.body = c->owner;
            s.trigger = c->trigger;
            s.layers = 1u << c->layer;
            return true;
        }
        if (o->getUserIndex() == kTagBody) {
            const auto* body = static_cast<const BodySlot*>(o->getUserPointer());
            if (body->parts.empty()) return false;  // a body without solid colliders touches nothing
            s.body = body;
            // Any part may meet the other side; PartsMeet then sorts out which.
            s.layers = body->layers;
            return true;
        }
        return false;
    };
    Side sa, sb;
    if (!side(a, sa) || !side(b, sb)) return false;
    if (!sa.body && !sb.body) return false;  // static against static
    // Two null bodies were ruled out above, so equality here means one shared body.
    if (sa.body == sb.body) return false;    // parts of one body
    if ((sa.body && !sa.body->detect) || (sb.body && !sb.body->detect)) return false;
    // A trigger skips this rule, so a kinematic body can still overlap a static trigger or one
    // owned by another kinematic body.
    if (!sa.trigger && !sb.trigger) {
        const bool dynamicA = sa.body && !sa.body->kinematic;
        const bool dynamicB = sb.body && !sb.body->kinematic;
        if (!dynamicA && !dynamicB) return false;  // kinematic against kinematic or static
    }
    return LayersMeet(sa.layers, sb.layers);
}

// Visits the set bits of a from the lowest up, since a &= a - 1 clears the lowest one: for a = 6
// it reads rows 1 and 2. An empty mask meets nothing. Only the rows of a are read, so the answer
// is the same both ways round only while the matrix stays symmetric.
bool Impl::LayersMeet(uint32_t a, uint32_t b) const {
    for (; a; a &= a - 1)
        if (layerMatrix[static_cast<size_t>(std::countr_zero(a))] & b) return true;
    return false;
}

namespace {

// Null for a shape without the collider tag, whose user pointer must not be read as a slot.
const ColliderSlot* SlotOfShape(const btCollisionShape* shape) {
    return shape->getUserIndex() == kTagCollider ? static_cast<const ColliderSlot*>(shape->getUserPointer())
                                                 : nullptr;
}

// Bullet asks this before it tests a part of a compound against the other side (or a part of
// another compound): each collider meets others by its own object's layer, as in queries.
bool PartsMeet(const btCollisionShape* a, const btCollisionShape* b) {
    const ColliderSlot* sa = SlotOfShape(a);
    const ColliderSlot* sb = SlotOfShape(b);
    if (!sa || !sb || sa->impl != sb->impl) return true;  // a query's probe
    return sa->impl->LayersMeet(1u << sa->layer, 1u << sb->layer);
}

}  // namespace

// ---- lifetime ----

Impl::Impl() {
    layerMatrix.fill(kAllLayers);
    filter.impl = this;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    // Process-wide in Bullet; PartsMeet finds each shape's own world.
    gCompoundChildShapePairCallback = &PartsMeet;
    gCompoundCompoundChildShapePairCallback = &PartsMeet;
    world.setGravity(ToBt(gravity));
    // Static colliders and triggers are kept asleep; their bounds are updated when they move.
    world.setForceUpdateAllAabbs(false);
}

// Joints go first, then bodies, then colliders. The slots stay allocated until the removal loops
// are done, because WakeTouching follows the user pointers and contacts of other objects. Clearing
// slot_ leaves the outliving components without a dangling pointer.
Impl::~Impl() {
    for (auto& j : joints) {
        DropJoint(*j);
        j->joint->slot_ = nullptr;
    }
    joints.clear();
    for (auto& b : bodies) {
        RemoveFromWorld(*b);
        b->body->slot_ = nullptr;
    }
    for (auto& c : colliders) {
        RemoveFromWorld(*c);
        c->collider->Node().RemoveWatcher(*c);
        c->collider->slot_ = nullptr;
    }
    bodies.clear();
    colliders.clear();
    // Comes after the removals because Bullet's pair cache calls this callback while it drops
    // pairs.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
}

// Joints are dropped even when the body is already out of the world, so the early return must stay
// below that call.
void Impl::RemoveFromWorld(BodySlot& b) {
    DropJointsOf(b);
    if (!b.inWorld) return;
    // Must precede the removal: Bullet discards the object's contacts with it, and those contacts
    // are how its neighbours are found.
    WakeTouching(*b.rb);
    world.removeRigidBody(b.rb);
    b.inWorld = false;
}

void Impl::RemoveFromWorld(ColliderSlot& s) {
    if (!s.inWorld) return;
    Queue(s);  // out of the world: looked at until it is back
    // Nothing rests on a trigger, so there is nobody to wake.
    if (!s.trigger) WakeTouching(*s.object);
    world.removeCollisionObject(s.object.get());
    s.inWorld = false;
    // The inWorld test at the top keeps a second call from counting the same trigger down twice.
    if (s.trigger) --triggerCount;
}

// Bullet destroys and recreates the proxy here, which drops its pairs and puts them through the
// filter again. Neighbours are woken first, while the old contacts still exist.
void Impl::RefreshProxy(btCollisionObject& o) {
    WakeTouching(o);
    world.refreshBroadphaseProxy(&o);
    MarkMoved(o);
}

void Impl::WakeTouching(const btCollisionObject& o) {
    // Bullet leaves a sleeping body hanging in the air when what it rests on goes away or moves.
    auto wake = [](const btCollisionObject* x) {
        if (x->getUserIndex() == kTagBody && x->getActivationState() == ISLAND_SLEEPING)
            const_cast<btCollisionObject*>(x)->activate(true);
    };
    wake(&o);
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        // A manifold can exist for objects whose bounds overlap without touching; those need no
        // waking.
        if (m->getNumContacts() == 0) continue;
        if (m->getBody0() == &o) wake(m->getBody1());
        if (m->getBody1() == &o) wake(m->getBody0());
    }
}

// Picks the overload by tag; an object with another tag is left alone.
void Impl::MarkMoved(const btCollisionObject& o) {
    if (o.getUserIndex() == kTagCollider) MarkMoved(*static_cast<ColliderSlot*>(o.getUserPointer()));
    if (o.getUserIndex() == kTagBody) MarkMoved(*static_cast<BodySlot*>(o.getUserPointer()));
}

// Removes pairs with this serial at either end and keeps the order of the rest: purging 7 drops
// {3, 7} and {7, 9} but keeps {3, 9}.
void Impl::PurgePairs(uint64_t serial) {
    auto involves = [serial](const PairKey& k) { return k.lo == serial || k.hi == serial; };
    touching.erase(std::remove_if(touching.begin(), touching.end(), involves), touching.end());
    overlapping.erase(std::remove_if(overlapping.begin(), overlapping.end(), involves), overlapping.end());
}

}  // namespace physics_detail

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(World& world) : world_(&world), impl_(std::make_unique<physics_detail::Impl>()) {}

// Defined here, where Impl is a complete type, as unique_ptr needs in order to delete it.
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Current() {
    return World::Current().System<PhysicsWorld>();
}

Vec3 PhysicsWorld::Gravity() const {
    return impl_->gravity;
}

// Gravity is held twice, in Impl for Gravity() and in Bullet for the simulation, so both must
// change together.
void PhysicsWorld::SetGravity(const Vec3& gravity) {
    impl_->gravity = gravity;
    impl_->world.setGravity(physics_detail::ToBt(gravity));
}

float PhysicsWorld::FixedDeltaTime() const {
    return world_->GetClock().fixedDeltaTime;
}

void PhysicsWorld::SetFixedDeltaTime(float dt) {
    // Written as !(dt > 0) so that NaN is refused too; isfinite catches infinity.
    if (!(dt > 0) || !std::isfinite(dt)) {
        Log::Warning("physics: fixedDeltaTime " + std::to_string(dt) + " must be positive; unchanged");
        return;
    }
    world_->GetClock().fixedDeltaTime = dt;
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= Layers::kCount || layerB < 0 || layerB >= Layers::kCount) {
        Log::Warning("physics: IgnoreLayerCollision(" + std::to_string(layerA) + ", " +
                     std::to_string(layerB) + "): layers are 0 to 31");
        return;
    }
    // Both rows are written to keep the matrix symmetric: ignoring layers 3 and 5 clears bit 5 in
    // row 3 and bit 3 in row 5. That symmetry also makes comparing row a alone enough to notice a
    // change.
    auto& m = impl_->layerMatrix;
    const auto a = static_cast<size_t>(layerA), b = static_cast<size_t>(layerB);
    const uint32_t before = m[a];
    if (ignore) {
        m[a] &= ~(1u << layerB);
        m[b] &= ~(1u << layerA);
    } else {
        m[a] |= 1u << layerB;
        m[b] |= 1u << layerA;
    }
    if (m[a] != before) impl_->refilterAll = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= Layers::kCount || layerB < 0 || layerB >= Layers::kCount) return false;
    // A set bit means the layers meet, hence the negation. Layers out of range read as not
    // ignored.
    return !((impl_->layerMatrix[static_cast<size_t>(layerA)] >> layerB) & 1u);
}

void PhysicsWorld::SyncTransforms() {
    impl_->PrepareQueries();
}

// Counts just the bodies now in the world, whereas ColliderCount includes colliders that are out
// of it.
int PhysicsWorld::BodyCount() const {
    int n = 0;
    for (const auto& b : impl_->bodies)
        n += b->inWorld ? 1 : 0;
    return n;
}

int PhysicsWorld::ColliderCount() const {
    return static_cast<int>(impl_->colliders.size());
}

void PhysicsWorld::FixedStep(float dt) {
    impl_->Step(dt);
}

}  // namespace engine
