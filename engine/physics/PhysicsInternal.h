#pragma once
// Bullet-side records of the physics world. Not part of the public header.

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/physics/Physics.h"

namespace engine::physics_detail {

inline btVector3 ToBt(const Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

// btCollisionObject::getUserIndex() tells which record its user pointer is.
enum ObjectTag : int { kTagNone = 0, kTagCollider = 1, kTagBody = 2 };

struct BodySlot;
struct Impl;

struct ColliderSlot final : PoseWatcher {
    void PoseChanged() override;
    Impl* impl = nullptr;
    Collider* collider = nullptr;
    uint64_t serial = 0;  // registration order; a re-enabled collider gets a new one
    BodySlot* owner = nullptr;
    bool sameObject = false;  // on the owner body's own object
    bool trigger = false;
    bool dirty = true;         // shape parameters changed (true until the first shape is built)
    bool pendingOwner = true;  // the owning body must be looked up again
    bool refilter = false;     // broadphase pairs must be filtered again
    bool warnedPose = false;
    bool queued = false;  // in Impl::queue, to be looked at by the next SyncColliders
    // Pose, shape or broadphase entry changed since the last trigger pass: it moved while
    // Impl::pass was this value.
    uint64_t movedPass = ~0ull;
    // Null while refused: a scale or shape value Bullet cannot take keeps the collider out.
    std::unique_ptr<btCollisionShape> shape;
    ShapeDesc shapeDesc;
    Vec3 shapeScale{0};
    // Standalone Bullet object: a static collider, or any trigger (a ghost). Null for a solid
    // collider that is part of its body's compound shape.
    std::unique_ptr<btCollisionObject> object;
    bool inWorld = false;
    // A trigger's ghost may hold overlaps: set by GhostPairs whenever Bullet gives it one, cleared
    // by the trigger pass when it finds none, so a ghost seen empty is not read again until then.
    bool mayOverlap = true;
    // Where the standalone object's shape was last placed, the centre Bullet holds.
    Vec3 placedCenter{0};
    int layer = 0;
    uint64_t nodeVersion = ~0ull;
    uint64_t hierarchySeen = 0;  // SceneNode::HierarchyChanges() when the owner was last looked up
    // Part of a compound: pose relative to the body's node (world units), before the
    // centre-of-mass shift.
    Vec3 bodyPos{0};
    Quat bodyRot{1, 0, 0, 0};
    float volume = 0;
};

// The step's target for a kinematic body; Bullet reads it when it derives the body's velocity.
struct TargetMotionState : btMotionState {
    btTransform target = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = target; }
    void setWorldTransform(const btTransform&) override {}  // dynamic poses are read directly
};

struct alignas(64) BodySlot {
    // What every step reads comes first, in one cache line: a step walks all bodies several
    // times, and a second line each would be as many misses again.
    btRigidBody* rb = nullptr;  // owned by `rigid`
    // The node as it was when the body last read or wrote it. The node is the body's object's,
    // kept here so the per-step checks need not reach it through the component.
    SceneNode* node = nullptr;
    uint64_t nodeVersion = ~0ull;
    ColliderSlot* lone = nullptr;  // the only part, when there is exactly one
    uint64_t loneSerial = 0;       // its serial: contact pairs are keyed by it
    float drag = 0;                // RigidBody's, copied when its settings are applied or set
    float angularDrag = 0;
    bool inWorld = false;
    bool kinematic = false;  // applied settings
    bool hasMove = false;    // kinematic MovePosition / MoveRotation for the next step
    bool settingsDirty = true;
    bool shapeDirty = true;
    bool stillBeforeStep = true;  // asleep when the step began; velocityBeforeStep is zero then

    Vec3 velocityBeforeStep{0};  // while awake
    Vec3 com{0};                 // centre of mass in the node's frame (world units)
    Vec3 localPos{0};
    Quat localRot{1, 0, 0, 0};
    uint64_t movedPass = ~0ull;  // as ColliderSlot::movedPass
    RigidBody* body = nullptr;
    uint64_t serial = 0;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<TargetMotionState> motion;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<ColliderSlot*> children;  // solid colliders, by serial
    std::vector<ColliderSlot*> parts;     // the children with a usable shape: compound child order
    std::vector<ColliderSlot*> triggers;  // trigger colliders belonging to the body
    uint32_t layers = 0;                  // bit per layer of the parts
    Vec3 inertia{1};
    Vec3 scale{1};
    bool placed = false;  // the Bullet pose came from the node at least once
    bool warnedParts = false;
    bool warnedPose = false;
    bool detect = true;
    float mass = 1;
    Vec3 movePos{0};
    Quat moveRot{1, 0, 0, 0};
};

// Bullet's ghost bookkeeping, and the ghost's slot told it may hold an overlap.
struct GhostPairs : btGhostPairCallback {
    btBroadphasePair* addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) override;
};

// Pairs between a body's own parts, static parts only, or across ignored layers never reach
// the narrow phase.
struct PairFilter : btOverlapFilterCallback {
    const Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Trigger pairs are confirmed by contactPairTest after the step; the solver never sees them.
// While confirming, every pair is wanted: some of Bullet's algorithms (box against box inside
// a compound) ask this before they make their contact record, and triggers sleep.
struct Dispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool confirming = false;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (confirming) return true;
        // Bullet's own test, inline: most pairs are asleep and leave at the first line.
        if (!a->isActive() && !b->isActive()) return false;
        if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
        return a->checkCollideWith(b) && b->checkCollideWith(a);
    }
};

struct PairKey {
    uint64_t lo = 0, hi = 0;  // collider serials, lo < hi
    auto operator<=>(const PairKey&) const = default;
};

// A collider pair touching in one manifold.
struct PairHit {
    PairKey key;
    int manifold;
    bool operator<(const PairHit& o) const { return key != o.key ? key < o.key : manifold < o.manifold; }
};

struct ContactRecord {
    PairKey key;
    ColliderSlot* a;  // the collider with serial key.lo
    ColliderSlot* b;
    Vec3 pointOnA;   // on a's surface
    Vec3 pointOnB;   // on b's surface
    Vec3 normalOnA;  // points towards a
    float separation;
};

struct Event {
    enum Kind { TriggerEnter, TriggerExit, CollisionEnter } kind;
    Ref<Collider> a, b;
    uint64_t serialA = 0, serialB = 0;
    Ref<RigidBody> bodyA, bodyB;
    Vec3 velocityA{0}, velocityB{0};
    std::vector<ContactRecord> contacts;  // CollisionEnter
};

struct JointSlot {
    Joint* joint = nullptr;
    std::unique_ptr<btTypedConstraint> constraint;
    BodySlot* a = nullptr;  // while the constraint exists
    BodySlot* b = nullptr;
    Vec3 comA{0}, comB{0};
    bool warned = false;
};

struct Impl {
    Impl();
    ~Impl();

    // Registration.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddBody(RigidBody& b);
    void RemoveBody(RigidBody& b);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);
    // Joints are made after the bodies are synced, and dropped before a body leaves Bullet.
    void SyncJoints();
    void DropJoint(JointSlot& j);
    void DropJointsOf(const BodySlot& b);

    // Sync. Brings Bullet up to date with the scene; with a step of stepDt ahead, also readies
    // each body for it and tells whether some body is kinematic or awake.
    bool Sync(float stepDt);
    void SyncColliders();
    // The slot may need syncing: its node moved, or a flag SyncColliders reads was set. Every
    // place that sets one of those flags queues the slot.
    void Queue(ColliderSlot& s);
    void Unqueue(ColliderSlot& s);
    BodySlot* FindOwner(const Collider& c) const;
    void Reassign(ColliderSlot& s, BodySlot* owner);
    void SyncStandalone(ColliderSlot& s);
    bool ShapeStale(const ColliderSlot& s, const Vec3& scale) const;
    void BuildShape(ColliderSlot& s, const Vec3& scale);  // leaves s.shape null when refused
    Vec3 ScaledCenter(const ColliderSlot& s, const Vec3& scale) const;
    void SyncBody(BodySlot& b);
    bool ReadLayers(BodySlot& b);  // true when a part's layer or the set of layers changed
    void ApplySettings(BodySlot& b);
    void AddToWorld(BodySlot& b);
    void RebuildBody(BodySlot& b);
    void ReconcileBody(BodySlot& b);
    void WriteNode(BodySlot& b);
    void PlaceFromNode(BodySlot& b);
    void RemoveFromWorld(BodySlot& b);
    void RemoveFromWorld(ColliderSlot& s);
    void RefreshProxy(btCollisionObject& o);
    void MarkMoved(const btCollisionObject& o);
    void MarkMoved(ColliderSlot& s) {
        s.movedPass = pass;
        anyMoved = true;
    }
    void MarkMoved(BodySlot& b) {
        b.movedPass = pass;
        anyMoved = true;
    }
    bool Moved(const ColliderSlot& s) const { return s.movedPass == pass; }
    bool Moved(const BodySlot& b) const { return b.movedPass == pass; }
    bool AnyAsleep();
    void WakeTouching(const btCollisionObject& o);
    void PrepareQueries();
    // Brings the broadphase bounds of the awake bodies up to the poses they have now, as
    // btCollisionWorld::updateAabbs does, without its walk of every object: static colliders
    // and triggers are kept asleep, so only bodies can be awake.
    void UpdateAwakeBounds();

    // Step.
    void Step(float dt);
    bool PrepareStep(BodySlot& b, float dt);  // true when the body is kinematic or awake
    void WriteBack();
    void CollectTriggers(std::vector<Event>& events);
    void CollectContacts(std::vector<Event>& events);
    void Dispatch(std::vector<Event>& events);
    void PurgePairs(uint64_t serial);

    // Queries and the filter.
    ColliderSlot* SlotFor(const btCollisionObject* o, int childIndex) const;
    ColliderSlot* FindSlot(uint64_t serial) const;
    static uint64_t SerialOf(const Collider& c);  // 0 when not registered
    bool Collides(const btCollisionObject* a, const btCollisionObject* b) const;
    // Some layer in `a` meets some layer in `b` (bit masks of layers).
    bool LayersMeet(uint32_t a, uint32_t b) const;
    bool LayerInMask(const ColliderSlot& s, uint32_t mask) const;
    Event MakeEvent(Event::Kind kind, ColliderSlot& a, ColliderSlot& b) const;

    // Bullet's default pools (4,096 manifolds and algorithms) cost a fifth of a scene load; past
    // these smaller ones it takes from the heap.
    static btDefaultCollisionConstructionInfo SmallPools() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }
    btDefaultCollisionConfiguration config{SmallPools()};
    Dispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    GhostPairs ghostPairs;
    PairFilter filter;

    std::vector<std::unique_ptr<ColliderSlot>> colliders;  // by serial
    std::vector<std::unique_ptr<BodySlot>> bodies;         // by serial
    std::unordered_map<const SceneObject*, BodySlot*> bodyByObject;
    std::vector<std::unique_ptr<JointSlot>> joints;  // in registration order  // lookups only, never walked
    uint64_t nextSerial = 1;
    int triggerCount = 0;
    bool refilterAll = false;
    uint64_t seenLayerChanges = ~0ull;  // SceneObject::LayerChanges() at the last sync
    bool aabbsStale = false;
    int anyAsleep = -1;  // some body sleeps: -1 until asked, worked out once per sync
    // Trigger passes so far; a slot moved since the last one holds its number.
    uint64_t pass = 0;
    bool anyMoved = true;  // something moved since the last trigger pass
    // Slots to look at in the next SyncColliders; the others are as Bullet has them. All are
    // looked at after any layer changed (SceneObject::LayerChanges).
    std::vector<ColliderSlot*> queue;
    std::vector<ColliderSlot*> queueScratch;
    uint64_t seenColliderLayers = ~0ull;
    std::vector<ColliderSlot*> triggerSlots;  // by serial
    Vec3 gravity{0, -9.81f, 0};
    std::array<uint32_t, Layers::kCount> layerMatrix;
    std::vector<PairKey> touching;     // solid pairs in contact after the last step
    std::vector<PairKey> overlapping;  // trigger pairs overlapping after the last step
    std::vector<PairHit> scratchHits;
    std::vector<btCollisionObject*> scratchAwake;
    std::vector<PairKey> scratchKeys;
};

}  // namespace engine::physics_detail
