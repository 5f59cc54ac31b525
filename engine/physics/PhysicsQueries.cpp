// Ray casts and overlap queries.

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/PhysicsInternal.h"

namespace engine {

using physics_detail::ColliderSlot;
using physics_detail::FromBt;
using physics_detail::Impl;
using physics_detail::kTagBody;
using physics_detail::kTagCollider;
using physics_detail::ToBt;

namespace physics_detail {

// Reads the object's current layer, not the one stored in the slot, so a layer changed since the
// last sync already counts. For layer 3 and mask 8 (binary 1000), the shift leaves 1 and the
// collider is admitted. The layer must be below 32, the width of the mask.
bool Impl::LayerInMask(const ColliderSlot& s, uint32_t mask) const {
    return (mask >> s.collider->Object().Layer()) & 1u;
}

namespace {

// Standalone objects are filtered whole; a body is filtered per collider when hit.
bool Admits(const Impl& impl, const btBroadphaseProxy* proxy, uint32_t mask, bool triggers) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // A body's parts may lie on different layers, so the body passes here and each part is judged
    // in addSingleResult, once the child index is known.
    if (o->getUserIndex() == kTagBody) return true;
    if (o->getUserIndex() != kTagCollider) return false;
    const auto& s = *static_cast<const ColliderSlot*>(o->getUserPointer());
    return (triggers || !s.trigger) && impl.LayerInMask(s, mask);
}

struct RayHitRecord {
    float fraction;
    ColliderSlot* slot;
    Vec3 normal;
};

// Gathers hits in one of two modes: with `all` set every admitted hit is kept in the order Bullet
// reports it, otherwise `hits` holds at most the nearest one so far.
struct RayCallback : btCollisionWorld::RayResultCallback {
    const Impl& impl;
    uint32_t mask;
    bool triggers;
    bool all;
    std::vector<RayHitRecord> hits;

    RayCallback(const Impl& i, uint32_t m, bool t, bool a) : impl(i), mask(m), triggers(t), all(a) {
        m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        m_collisionFilterMask = btBroadphaseProxy::AllFilter;
        // The default cast misses curved surfaces by a fraction of a millimetre.
        m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Admits(impl, proxy, mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        // For a compound shape Bullet passes the child's index in m_triangleIndex; a plain convex
        // shape has no local info, hence -1.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        ColliderSlot* s = impl.SlotFor(r.m_collisionObject, child);
        // A refused hit returns the current fraction unchanged, so a filtered part does not
        // shorten the ray and hide a collider behind it.
        if (!s || !impl.LayerInMask(*s, mask) || (s->trigger && !triggers)) return m_closestHitFraction;
        // Bullet gives some normals in the object's own frame; those need only its rotation, since
        // a direction has no position.
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // m_closestHitFraction stays as it was, so a near hit does not cut off the ones behind it.
        if (all) {
            hits.push_back({r.m_hitFraction, s, FromBt(n)});
            m_collisionObject = r.m_collisionObject;
            return m_closestHitFraction;
        }
        // Shortening the ray to this hit makes Bullet pass over anything farther, so a later call
        // replaces the record with a nearer one.
        hits.assign(1, {r.m_hitFraction, s, FromBt(n)});
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

// Collects each collider the probe touches once, however many contact points Bullet reports for
// it.
struct SphereOverlap : btCollisionWorld::ContactResultCallback {
    const Impl& impl;
    const btCollisionObject* probe;
    uint32_t mask;
    bool triggers;
    std::vector<ColliderSlot*> found;

    SphereOverlap(const Impl& i, const btCollisionObject* p, uint32_t m, bool t)
        : impl(i), probe(p), mask(m), triggers(t) {
        m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
        m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Admits(impl, proxy, mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet can report points that are close but still apart; a distance of exactly 0 counts
        // as touching.
        if (cp.getDistance() > 0) return 0;
        // Bullet may hand over the pair in either order, so the probe is found by address, and the
        // child index is taken from the same side as the other object.
        const bool otherIs0 = w0->getCollisionObject() != probe;
        const btCollisionObject* other = otherIs0 ? w0->getCollisionObject() : w1->getCollisionObject();
        ColliderSlot* s = impl.SlotFor(other, otherIs0 ? index0 : index1);
        if (!s || !impl.LayerInMask(*s, mask) || (s->trigger && !triggers)) return 0;
        if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(s);
        return 0;
    }
};

}  // namespace

// Casts a ray from `origin`; returns the hits as fractions of the cast length `length`.
static bool CastRay(Impl& impl, const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t mask,
                    TriggerInteraction triggers, bool all, Vec3& unit, float& length,
                    std::vector<RayHitRecord>& hits) {
    // Comes before the argument checks, so it runs even for a cast that is then refused, and
    // before the bounds are read below.
    impl.PrepareQueries();
    const float dirLength = glm::length(direction);
    // The negated comparisons also refuse NaN. An infinite maxDistance is allowed, because the
    // length is cut to the reach of the world further down.
    if (!(dirLength > 1e-12f) || !std::isfinite(dirLength) || !(maxDistance > 0) ||
        !std::isfinite(origin.x + origin.y + origin.z))
        return false;
    unit = direction / dirLength;
    // No need to cast beyond the farthest corner of everything there is.
    btVector3 lo, hi;
    impl.broadphase.getBroadphaseAabb(lo, hi);
    float reach = 0;
    // The three bits of `corner` pick the low or high bound per axis: 5 (binary 101) is high x,
    // low y, high z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 c(corner & 1 ? hi.x() : lo.x(), corner & 2 ? hi.y() : lo.y(),
                     corner & 4 ? hi.z() : lo.z());
        reach = std::max(reach, glm::length(c - origin));
    }
    if (!std::isfinite(reach)) return false;
    // With bounds from -10 to 10 on each axis and the origin at their centre, reach is about 17.3,
    // so an unlimited cast is 18.3 long. The fractions refer to this length, not to maxDistance.
    length = std::min(maxDistance, reach + 1.0f);
    RayCallback cb(impl, mask, triggers == TriggerInteraction::Collide, all);
    impl.world.rayTest(ToBt(origin), ToBt(origin + unit * length), cb);
    hits = std::move(cb.hits);
    return !hits.empty();
}

}  // namespace physics_detail

namespace {
RaycastHit ToHit(const physics_detail::RayHitRecord& r, const Vec3& origin, const Vec3& unit, float length) {
    RaycastHit h;
    // A fraction of 0.25 on a cast 18 long is a distance of 4.5; `length` must be the one CastRay
    // returned.
    h.distance = r.fraction * length;
    h.point = origin + unit * h.distance;
    // A zero normal is passed on as it is, since normalizing it would divide by zero.
    h.normal = glm::length(r.normal) > 0 ? glm::normalize(r.normal) : r.normal;
    h.collider = r.slot->collider;
    h.body = r.slot->owner ? r.slot->owner->body : nullptr;
    return h;
}
}  // namespace

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, TriggerInteraction triggers) {
    Vec3 unit;
    float length = 0;
    std::vector<physics_detail::RayHitRecord> hits;
    if (!physics_detail::CastRay(*impl_, origin, direction, maxDistance, layerMask, triggers, false, unit,
                                 length, hits))
        return false;
    // `hit` is written only on success; a miss leaves the caller's value alone.
    hit = ToHit(hits.front(), origin, unit, length);
    return true;
}

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                           TriggerInteraction triggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 uint32_t layerMask, TriggerInteraction triggers) {
    Vec3 unit;
    float length = 0;
    std::vector<physics_detail::RayHitRecord> hits;
    std::vector<RaycastHit> out;
    if (!physics_detail::CastRay(*impl_, origin, direction, maxDistance, layerMask, triggers, true, unit,
                                 length, hits))
        return out;
    // Bullet reports hits in tree order. Equal fractions fall back to registration order, so the
    // result is repeatable.
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
        return a.fraction != b.fraction ? a.fraction < b.fraction : a.slot->serial < b.slot->serial;
    });
    for (const auto& r : hits)
        out.push_back(ToHit(r, origin, unit, length));
    return out;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius, uint32_t layerMask,
                                                   TriggerInteraction triggers) {
    std::vector<Collider*> out;
    impl_->PrepareQueries();
    // A radius of 0 is accepted and raised to a tiny sphere below, making it a point test;
    // negative, NaN and infinite values return an empty list.
    if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(center.x + center.y + center.z))
        return out;
    btSphereShape sphere(std::max(radius, 1e-6f));
    // The probe is never added to the world, so it cannot find itself. It points at `sphere` on
    // the stack, which must outlive the contact test.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    physics_detail::SphereOverlap cb(*impl_, &probe, layerMask, triggers == TriggerInteraction::Collide);
    impl_->world.contactTest(&probe, cb);
    // Returns colliders in registration order instead of the order in which contacts turned up.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColliderSlot* a, const ColliderSlot* b) { return a->serial < b->serial; });
    for (ColliderSlot* s : cb.found)
        out.push_back(s->collider);
    return out;
}

}  // namespace engine
