#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <numbers>

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include "engine/physics/PhysicsInternal.h"
#include "engine/services/Log.h"

namespace engine {

namespace physics_detail {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Below these a body may fall asleep (after two seconds); Bullet's defaults put slowly rolling
// bodies to sleep.
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;
constexpr float kMinExtent = 0.0005f;
// Metres. Beyond this a float has no centimetres left, and a shape reaching further would
// break Bullet's bounds and every ray cast.
constexpr float kMaxExtent = 1e6f;
constexpr float kBoxMargin = 0.04f;
constexpr int kCompoundTreeThreshold = 8;

std::string Describe(const Component& c) {
    return std::string(c.TypeName()) + " on \"" + c.Object().Name() + "\"";
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Bit for bit: a value that is not a number must compare equal to itself, or its shape would
// be rebuilt at every sync.
bool SameBits(const Vec3& a, const Vec3& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

bool SameBits(const Quat& a, const Quat& b) {
    return SameBits(Vec3(a.x, a.y, a.z), Vec3(b.x, b.y, b.z)) &&
           std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

bool SameBits(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && a.direction == b.direction && SameBits(a.center, b.center) &&
           SameBits(a.size, b.size) &&
           std::bit_cast<uint32_t>(a.radius) == std::bit_cast<uint32_t>(b.radius) &&
           std::bit_cast<uint32_t>(a.height) == std::bit_cast<uint32_t>(b.height);
}

std::string Text(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string Text(const Vec3& v) {
    // Appended in place rather than "(" + ...: g++ 12 warns falsely (-Wrestrict) on the latter.
    std::string out = "(";
    out += Text(v.x);
    out += ", ";
    out += Text(v.y);
    out += ", ";
    out += Text(v.z);
    out += ')';
    return out;
}

// A node pose Bullet can take; a broken one (not a number) would corrupt the broadphase.
bool PoseUsable(const SceneNode& n, const Vec3& pos, const Quat& rot, bool& warned, const char* what) {
    if (Finite(pos) && Finite(rot)) return true;
    if (!warned) {
        // A broken rotation also breaks the position derived from it: name the cause.
        const std::string field = Finite(rot) ? "position " + Text(pos) : std::string("rotation");
        Log::Warning("physics: \"" + n.Object().Name() + "\": " + field + " is not a finite number; its " +
                     what + " keeps its last pose");
    }
    warned = true;
    return false;
}

Vec3 Abs(const Vec3& v) {
    return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

template <class Slot>
void InsertBySerial(std::vector<Slot*>& list, Slot* s) {
    auto at = std::lower_bound(list.begin(), list.end(), s,
                               [](const Slot* a, const Slot* b) { return a->serial < b->serial; });
    list.insert(at, s);
}

template <class Slot>
void Erase(std::vector<Slot*>& list, Slot* s) {
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

Mat4 LocalMatrix(const SceneNode& n) {
    return glm::translate(Mat4(1), n.LocalPosition()) * glm::mat4_cast(n.LocalRotation()) *
           glm::scale(Mat4(1), n.LocalScale());
}

// Pose of `center` on `child` in the frame of `bodyNode`, in world units. Built from the local
// poses in between only, so it stays bit-stable while the body moves.
void RelativePose(const SceneNode& child, const SceneNode& bodyNode, const Vec3& center,
                  const Vec3& bodyScale, Vec3& pos, Quat& rot) {
    Mat4 m(1);
    Quat q(1, 0, 0, 0);
    for (const SceneNode* n = &child; n && n != &bodyNode; n = n->Parent()) {
        m = LocalMatrix(*n) * m;
        q = n->LocalRotation() * q;
    }
    pos = Vec3(m * Vec4(center, 1)) * bodyScale;
    rot = glm::normalize(q);
}

}  // namespace

// ---- filter ----

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    return impl->Collides(static_cast<const btCollisionObject*>(a->m_clientObject),
                          static_cast<const btCollisionObject*>(b->m_clientObject));
}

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
    if (sa.body == sb.body) return false;    // parts of one body
    if ((sa.body && !sa.body->detect) || (sb.body && !sb.body->detect)) return false;
    if (!sa.trigger && !sb.trigger) {
        const bool dynamicA = sa.body && !sa.body->kinematic;
        const bool dynamicB = sb.body && !sb.body->kinematic;
        if (!dynamicA && !dynamicB) return false;  // kinematic against kinematic or static
    }
    return LayersMeet(sa.layers, sb.layers);
}

bool Impl::LayersMeet(uint32_t a, uint32_t b) const {
    for (; a; a &= a - 1)
        if (layerMatrix[static_cast<size_t>(std::countr_zero(a))] & b) return true;
    return false;
}

namespace {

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

Impl::~Impl() {
    for (auto& b : bodies) {
        RemoveFromWorld(*b);
        b->body->slot_ = nullptr;
    }
    for (auto& c : colliders) {
        RemoveFromWorld(*c);
        c->collider->slot_ = nullptr;
    }
    bodies.clear();
    colliders.clear();
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(nullptr);
}

void Impl::AddCollider(Collider& c) {
    auto s = std::make_unique<ColliderSlot>();
    s->impl = this;
    s->collider = &c;
    s->serial = nextSerial++;
    s->trigger = c.IsTrigger();
    s->pendingOwner = true;
    c.slot_ = s.get();
    colliders.push_back(std::move(s));
}

void Impl::RemoveCollider(Collider& c) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    RemoveFromWorld(*s);
    if (BodySlot* b = s->owner) {
        if (s->trigger) {
            Erase(b->triggers, s);
        } else {
            Erase(b->children, s);
            RebuildBody(*b);  // the body must not keep touching with it this frame
        }
    }
    PurgePairs(s->serial);
    c.slot_ = nullptr;
    colliders.erase(std::find_if(colliders.begin(), colliders.end(),
                                 [s](const std::unique_ptr<ColliderSlot>& p) { return p.get() == s; }));
}

void Impl::AddBody(RigidBody& r) {
    SceneObject& object = r.Object();
    if (bodyByObject.count(&object)) {
        Log::Warning(Describe(r) + ": the object already has a RigidBody; this one is ignored");
        return;
    }
    auto b = std::make_unique<BodySlot>();
    b->body = &r;
    b->serial = nextSerial++;
    b->compound = std::make_unique<btCompoundShape>(false);
    b->motion = std::make_unique<TargetMotionState>();
    btRigidBody::btRigidBodyConstructionInfo info(1, b->motion.get(), b->compound.get(), btVector3(1, 1, 1));
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setUserIndex(kTagBody);
    b->rb->setUserPointer(b.get());
    b->rb->setSleepingThresholds(kSleepLinear, kSleepAngular);
    r.slot_ = b.get();
    bodyByObject[&object] = b.get();
    ApplySettings(*b);
    b->rb->setLinearVelocity(ToBt(r.pendingVelocity_) * b->rb->getLinearFactor());
    b->rb->setAngularVelocity(ToBt(r.pendingAngularVelocity_) * b->rb->getAngularFactor());
    r.pendingVelocity_ = r.pendingAngularVelocity_ = Vec3(0);
    // Colliders below may now belong to this body.
    for (Collider* c : object.GetComponentsInChildren<Collider>(true))
        if (c->slot_) c->slot_->pendingOwner = true;
    bodies.push_back(std::move(b));
}

void Impl::RemoveBody(RigidBody& r) {
    BodySlot* b = r.slot_;
    if (!b) return;
    RemoveFromWorld(*b);
    for (ColliderSlot* c : b->children) {
        c->owner = nullptr;
        c->pendingOwner = true;
    }
    for (ColliderSlot* c : b->triggers) {
        c->owner = nullptr;
        c->pendingOwner = true;
        c->refilter = true;  // its pairs were admitted for a body
    }
    bodyByObject.erase(&r.Object());
    r.slot_ = nullptr;
    bodies.erase(std::find_if(bodies.begin(), bodies.end(),
                              [b](const std::unique_ptr<BodySlot>& p) { return p.get() == b; }));
}

void Impl::RemoveFromWorld(BodySlot& b) {
    if (!b.inWorld) return;
    WakeTouching(*b.rb);
    world.removeRigidBody(b.rb.get());
    b.inWorld = false;
}

void Impl::RemoveFromWorld(ColliderSlot& s) {
    if (!s.inWorld) return;
    if (!s.trigger) WakeTouching(*s.object);
    world.removeCollisionObject(s.object.get());
    s.inWorld = false;
    if (s.trigger) --triggerCount;
}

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
        if (m->getNumContacts() == 0) continue;
        if (m->getBody0() == &o) wake(m->getBody1());
        if (m->getBody1() == &o) wake(m->getBody0());
    }
}

void Impl::MarkMoved(const btCollisionObject& o) {
    if (o.getUserIndex() == kTagCollider) static_cast<ColliderSlot*>(o.getUserPointer())->moved = true;
    if (o.getUserIndex() == kTagBody) static_cast<BodySlot*>(o.getUserPointer())->moved = true;
}

void Impl::PurgePairs(uint64_t serial) {
    auto involves = [serial](const PairKey& k) { return k.lo == serial || k.hi == serial; };
    touching.erase(std::remove_if(touching.begin(), touching.end(), involves), touching.end());
    overlapping.erase(std::remove_if(overlapping.begin(), overlapping.end(), involves), overlapping.end());
}

// ---- shapes ----

bool Impl::ShapeStale(const ColliderSlot& s, const Vec3& scale) const {
    return s.dirty || !SameBits(s.collider->Describe(), s.shapeDesc) || !SameBits(scale, s.shapeScale);
}

namespace {

// Why a value cannot be a length Bullet works with; null when it can.
const char* Unusable(float v) {
    if (!std::isfinite(v)) return "is not a finite number";
    if (std::fabs(v) > kMaxExtent) return "is beyond 1e6 m";
    return nullptr;
}

const char* Unusable(const Vec3& v) {
    for (int i = 0; i < 3; ++i)
        if (const char* why = Unusable(v[i])) return why;
    return nullptr;
}

}  // namespace

void Impl::BuildShape(ColliderSlot& s, const Vec3& scale) {
    ShapeDesc d = s.collider->Describe();
    s.shapeDesc = d;
    s.shapeScale = scale;
    s.dirty = false;
    s.shape.reset();
    s.volume = 0;
    const Vec3 k = Abs(scale);
    const Collider& c = *s.collider;
    // A value Bullet cannot take keeps the collider out of the world, rather than spreading
    // through the broadphase (a shape without bounds hides everything from ray casts).
    auto refused = [&](const std::string& field, const char* why) {
        if (!why) return false;
        Log::Warning(Describe(c) + ": " + field + " " + why +
                     "; the collider stays out of the physics world until it is fixed");
        return true;
    };
    auto refusedLength = [&](const char* field, float v) {
        std::string what = field;
        what += ' ';
        what += Text(v);
        return refused(what, Unusable(v));
    };
    if (refused("scale " + Text(scale), Unusable(scale))) return;
    if (refused("center " + Text(d.center), Unusable(d.center)) ||
        refused("center " + Text(d.center) + " at scale " + Text(scale), Unusable(d.center * scale)))
        return;
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case ShapeDesc::Box: {
            if (refused("size " + Text(d.size), Unusable(d.size)) ||
                refused("size " + Text(d.size) + " at scale " + Text(scale), Unusable(d.size * k)))
                return;
            const Vec3 half = glm::max(Abs(d.size) * k * 0.5f, Vec3(kMinExtent));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // The margin sits inside the box; thin boxes need a thinner one.
            box->setMargin(std::min(kBoxMargin, 0.5f * std::min({half.x, half.y, half.z})));
            s.volume = 8 * half.x * half.y * half.z;
            shape = std::move(box);
            break;
        }
        case ShapeDesc::Sphere: {
            if (refusedLength("radius", d.radius)) return;
            const float r = std::max(std::fabs(d.radius) * std::max({k.x, k.y, k.z}), kMinExtent);
            if (refused("radius " + Text(d.radius) + " at scale " + Text(scale), Unusable(r))) return;
            s.volume = 4.0f / 3.0f * kPi * r * r * r;
            shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ShapeDesc::Capsule: {
            if (refusedLength("radius", d.radius) || refusedLength("height", d.height)) return;
            if (d.direction < 0 || d.direction > 2) {
                Log::Warning(Describe(c) + ": direction " + std::to_string(d.direction) +
                             " is not an axis (0 x, 1 y, 2 z); using 1");
                d.direction = 1;
            }
            const int axis = d.direction;
            const float across = std::max(k[(axis + 1) % 3], k[(axis + 2) % 3]);
            const float r = std::max(std::fabs(d.radius) * across, kMinExtent);
            const float h = std::fabs(d.height) * k[axis];
            if (refused("radius " + Text(d.radius) + " at scale " + Text(scale), Unusable(r)) ||
                refused("height " + Text(d.height) + " at scale " + Text(scale), Unusable(h)))
                return;
            const float cylinder = std::max(0.0f, h - 2 * r);
            s.volume = kPi * r * r * cylinder + 4.0f / 3.0f * kPi * r * r * r;
            if (axis == 0)
                shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (axis == 1)
                shape = std::make_unique<btCapsuleShape>(r, cylinder);
            else
                shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            break;
        }
    }
    // PartsMeet finds the collider from its shape.
    shape->setUserIndex(kTagCollider);
    shape->setUserPointer(&s);
    s.shape = std::move(shape);
}

Vec3 Impl::ScaledCenter(const ColliderSlot& s, const Vec3& scale) const {
    const Vec3 c = s.collider->Center();
    return Finite(c) ? c * scale : Vec3(0);
}

// ---- ownership and static colliders ----

BodySlot* Impl::FindOwner(const Collider& c) const {
    for (const SceneNode* n = &c.Node(); n; n = n->Parent()) {
        auto it = bodyByObject.find(&n->Object());
        if (it != bodyByObject.end()) return it->second;
    }
    return nullptr;
}

void Impl::Reassign(ColliderSlot& s, BodySlot* to) {
    if (BodySlot* from = s.owner) {
        if (s.trigger) {
            Erase(from->triggers, &s);
        } else {
            Erase(from->children, &s);
            // At once: the old body must let go of this collider's shape before it is rebuilt.
            RebuildBody(*from);
        }
    }
    s.owner = to;
    s.sameObject = to && &to->body->Object() == &s.collider->Object();
    s.nodeVersion = ~0ull;
    if (!to) {
        s.refilter = true;
        return;
    }
    if (s.trigger) {
        InsertBySerial(to->triggers, &s);
        s.refilter = true;  // the filter reads the owner
    } else {
        RemoveFromWorld(s);
        s.object.reset();
        InsertBySerial(to->children, &s);
        to->shapeDirty = true;
    }
}

void Impl::SyncColliders() {
    for (auto& sp : colliders) {
        ColliderSlot& s = *sp;
        if (s.owner && s.sameObject && !s.trigger && !s.pendingOwner) continue;  // moves with its body
        const SceneNode& n = s.collider->Node();
        const uint64_t version = n.PoseVersion();
        const int layer = s.collider->Object().Layer();
        const bool standalone = !s.owner || s.trigger;
        if (!s.pendingOwner && version == s.nodeVersion && !s.dirty && !s.refilter &&
            (!standalone || (s.inWorld && layer == s.layer)))
            continue;
        if (s.pendingOwner || version != s.nodeVersion) {
            s.pendingOwner = false;
            BodySlot* o = FindOwner(*s.collider);
            if (o != s.owner) Reassign(s, o);
        }
        if (s.owner && !s.trigger) {
            if (!s.sameObject) {
                const SceneNode& bodyNode = s.owner->body->Node();
                Vec3 pos;
                Quat rot;
                RelativePose(n, bodyNode, s.collider->Center(), bodyNode.LossyScale(), pos, rot);
                if (!SameBits(pos, s.bodyPos) || !SameBits(rot, s.bodyRot) || ShapeStale(s, n.LossyScale()))
                    s.owner->shapeDirty = true;
            }
            s.nodeVersion = version;
            continue;
        }
        SyncStandalone(s);
    }
}

void Impl::SyncStandalone(ColliderSlot& s) {
    const SceneNode& n = s.collider->Node();
    const Vec3 scale = n.LossyScale();
    const int layer = s.collider->Object().Layer();
    if (ShapeStale(s, scale)) {
        RemoveFromWorld(s);  // Bullet must let go of the old shape before it is freed
        BuildShape(s, scale);
    }
    if (!s.shape) {  // refused: out of the world until its values change
        s.layer = layer;
        s.refilter = false;
        s.nodeVersion = n.PoseVersion();
        return;
    }
    if (!s.object) {
        if (s.trigger) {
            s.object = std::make_unique<btGhostObject>();
            s.object->setCollisionFlags(s.object->getCollisionFlags() |
                                        btCollisionObject::CF_NO_CONTACT_RESPONSE);
        } else {
            s.object = std::make_unique<btCollisionObject>();
        }
        s.object->setUserIndex(kTagCollider);
        s.object->setUserPointer(&s);
        s.object->setActivationState(ISLAND_SLEEPING);
    }
    s.object->setCollisionShape(s.shape.get());
    const Quat rot = n.Rotation();
    const Vec3 pos = n.Position() + rot * ScaledCenter(s, scale);
    if (PoseUsable(n, pos, rot, s.warnedPose, "collider"))
        s.object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
    const bool layerChanged = layer != s.layer;
    s.layer = layer;
    if (s.inWorld && !s.trigger && anyAsleep) WakeTouching(*s.object);
    if (!s.inWorld) {
        world.addCollisionObject(s.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
        s.inWorld = true;
        if (s.trigger) ++triggerCount;
    } else if (layerChanged || s.refilter) {
        RefreshProxy(*s.object);
    } else {
        world.updateSingleAabb(s.object.get());
    }
    s.refilter = false;
    s.moved = true;
    s.nodeVersion = n.PoseVersion();
}

// ---- bodies ----

void Impl::ApplySettings(BodySlot& b) {
    const RigidBody& r = *b.body;
    btRigidBody& rb = *b.rb;
    float mass = r.mass_;
    if (!(mass > 0) || !std::isfinite(mass)) {
        Log::Warning(Describe(r) + ": mass " + std::to_string(mass) + " must be positive; using 1");
        mass = 1;
    }
    mass = std::max(mass, 1e-7f);
    const bool detectChanged = r.detectCollisions_ != b.detect;
    const bool readd = b.inWorld && (r.isKinematic_ != b.kinematic || detectChanged);
    if (readd) RemoveFromWorld(b);
    // The body's triggers are standalone objects: their pairs were admitted for the old setting.
    if (detectChanged)
        for (ColliderSlot* t : b.triggers)
            t->refilter = true;
    const bool becameKinematic = r.isKinematic_ && !b.kinematic;
    b.kinematic = r.isKinematic_;
    b.detect = r.detectCollisions_;
    b.mass = mass;
    int flags = rb.getCollisionFlags();
    if (b.kinematic) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.forceActivationState(DISABLE_DEACTIVATION);
        if (becameKinematic) {
            b.motion->target = rb.getWorldTransform();
            rb.setInterpolationWorldTransform(rb.getWorldTransform());
        }
    } else {
        rb.setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(mass, ToBt(b.inertia * mass));
        if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    if (r.useGravity_) {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(ToBt(gravity));
    } else {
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
    world.addRigidBody(b.rb.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
    b.inWorld = true;
    b.moved = true;
}

void Impl::RebuildBody(BodySlot& b) {
    btRigidBody& rb = *b.rb;
    const btTransform before = rb.getWorldTransform();
    const Vec3 oldCom = b.com;
    RemoveFromWorld(b);
    const SceneNode& node = b.body->Node();
    const Vec3 bodyScale = node.LossyScale();
    b.scale = bodyScale;

    float volume = 0;
    b.parts.clear();
    for (ColliderSlot* c : b.children) {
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
                Log::Warning(Describe(*c->collider) +
                             ": its pose relative to its body is not a finite number; the collider stays "
                             "out of the physics world until it is fixed");
            c->warnedPose = true;
            continue;
        }
        b.parts.push_back(c);
        volume += c->volume;
    }
    ReadLayers(b);
    // Uniform density: the centre of mass is the volume-weighted centre of the parts.
    Vec3 com(0);
    const size_t count = b.parts.size();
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
        const Vec3 d = c->bodyPos - com;
        inertia += share * (glm::dot(d, d) * glm::mat3(1) - glm::outerProduct(d, d));
    }
    b.com = count ? com : Vec3(0);
    b.inertia = count ? Vec3(inertia[0][0], inertia[1][1], inertia[2][2]) : Vec3(0.1f);

    auto compound =
        std::make_unique<btCompoundShape>(count > kCompoundTreeThreshold, static_cast<int>(count));
    for (ColliderSlot* c : b.parts)
        compound->addChildShape(btTransform(ToBt(c->bodyRot), ToBt(c->bodyPos - b.com)), c->shape.get());
    // A lone collider sits at the centre of mass; unrotated, it needs no compound around it.
    const bool lone = count == 1 && b.parts[0]->bodyRot == Quat(1, 0, 0, 0);
    rb.setCollisionShape(lone ? b.parts[0]->shape.get() : compound.get());
    b.compound = std::move(compound);
    int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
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
        btTransform interp = rb.getInterpolationWorldTransform();
        interp.setOrigin(interp.getOrigin() + shift);
        rb.setInterpolationWorldTransform(interp);
        b.motion->target.setOrigin(b.motion->target.getOrigin() + shift);
    } else {
        PlaceFromNode(b);
    }
    rb.updateInertiaTensor();
    b.moved = true;
    AddToWorld(b);
}

void Impl::PlaceFromNode(BodySlot& b) {
    btRigidBody& rb = *b.rb;
    SceneNode& n = b.body->Node();
    const Quat rot = n.Rotation();
    const Vec3 pos = n.Position() + rot * b.com;
    b.localPos = n.LocalPosition();
    b.localRot = n.LocalRotation();
    b.nodeVersion = n.PoseVersion();
    if (!PoseUsable(n, pos, rot, b.warnedPose, "body")) return;
    const btTransform t(ToBt(rot), ToBt(pos));
    rb.setWorldTransform(t);
    if (b.kinematic) {
        // The step sweeps from the last pose to this one.
        b.motion->target = t;
        if (!b.placed) rb.setInterpolationWorldTransform(t);
    } else {
        rb.setInterpolationWorldTransform(t);
        rb.activate(true);
    }
    rb.updateInertiaTensor();
    b.placed = true;
    b.moved = true;
    if (b.inWorld) world.updateSingleAabb(&rb);
}

void Impl::WriteNode(BodySlot& b) {
    const btTransform& t = b.rb->getWorldTransform();
    const Quat rot = FromBt(t.getRotation());
    SceneNode& n = b.body->Node();
    n.SetPositionAndRotation(FromBt(t.getOrigin()) - rot * b.com, rot);
    b.localPos = n.LocalPosition();
    b.localRot = n.LocalRotation();
    b.nodeVersion = n.PoseVersion();
}

void Impl::ReconcileBody(BodySlot& b) {
    SceneNode& n = b.body->Node();
    if (n.PoseVersion() == b.nodeVersion) return;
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
    ReconcileBody(b);
    if (b.shapeDirty)
        RebuildBody(b);
    else
        AddToWorld(b);
}

void Impl::Sync() {
    anyAsleep = false;
    for (auto& b : bodies)
        anyAsleep = anyAsleep || b->rb->getActivationState() == ISLAND_SLEEPING;
    SyncColliders();
    for (auto& b : bodies)
        SyncBody(*b);
    if (refilterAll) {
        refilterAll = false;
        for (auto& b : bodies)
            if (b->inWorld) RefreshProxy(*b->rb);
        for (auto& c : colliders)
            if (c->inWorld) RefreshProxy(*c->object);
    }
}

void Impl::PrepareQueries() {
    Sync();
    if (aabbsStale) {
        world.updateAabbs();
        aabbsStale = false;
    }
}

// ---- the step ----

void Impl::Step(float dt) {
    if (!(dt > 0)) return;
    Sync();
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.inWorld) continue;
        btRigidBody& rb = *b.rb;
        if (b.kinematic) {
            if (b.hasMove) {
                const btTransform t(ToBt(b.moveRot), ToBt(b.movePos + b.moveRot * b.com));
                b.motion->target = t;
                rb.setWorldTransform(t);
                b.moved = true;
            }
            continue;
        }
        if (rb.isActive()) {
            if (b.body->drag_ > 0) rb.setLinearVelocity(rb.getLinearVelocity() / (1 + dt * b.body->drag_));
            if (b.body->angularDrag_ > 0)
                rb.setAngularVelocity(rb.getAngularVelocity() / (1 + dt * b.body->angularDrag_));
        }
        b.velocityBeforeStep = FromBt(rb.getLinearVelocity());
    }
    world.stepSimulation(dt, 1, dt);
    for (auto& b : bodies)
        if (b->inWorld && !b->kinematic && b->rb->isActive()) b->moved = true;
    WriteBack();
    SyncColliders();  // triggers and child colliders follow the nodes just written
    aabbsStale = true;

    std::vector<Event> events;
    CollectTriggers(events);
    CollectContacts(events);
    Dispatch(events);
}

void Impl::WriteBack() {
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.inWorld) continue;
        if (b.kinematic) {
            if (b.hasMove) {
                b.hasMove = false;
                SceneNode& n = b.body->Node();
                n.SetPositionAndRotation(b.movePos, b.moveRot);
                b.localPos = n.LocalPosition();
                b.localRot = n.LocalRotation();
                b.nodeVersion = n.PoseVersion();
            }
            continue;
        }
        if (b.rb->isActive()) WriteNode(b);
    }
    // A body written after its descendant moved that descendant's node; settle nested bodies.
    for (int pass = 0; pass < 16; ++pass) {
        bool moved = false;
        for (auto& bp : bodies)
            if (bp->inWorld && bp->body->Node().PoseVersion() != bp->nodeVersion) {
                ReconcileBody(*bp);
                moved = true;
            }
        if (!moved) break;
    }
}

}  // namespace physics_detail

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld(World& world) : world_(&world), impl_(std::make_unique<physics_detail::Impl>()) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Current() {
    return World::Current().System<PhysicsWorld>();
}

Vec3 PhysicsWorld::Gravity() const {
    return impl_->gravity;
}

void PhysicsWorld::SetGravity(const Vec3& gravity) {
    impl_->gravity = gravity;
    impl_->world.setGravity(physics_detail::ToBt(gravity));
}

float PhysicsWorld::FixedDeltaTime() const {
    return world_->GetClock().fixedDeltaTime;
}

void PhysicsWorld::SetFixedDeltaTime(float dt) {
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
    return !((impl_->layerMatrix[static_cast<size_t>(layerA)] >> layerB) & 1u);
}

void PhysicsWorld::SyncTransforms() {
    impl_->PrepareQueries();
}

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
