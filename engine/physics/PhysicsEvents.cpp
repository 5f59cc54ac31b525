// Trigger and collision events: found after the step, handed out after they are all found.

#include <algorithm>

#include "engine/physics/PhysicsInternal.h"

namespace engine::physics_detail {

namespace {

// The smaller serial goes first, so a pair has one key whichever side finds it: serials 7 and 3
// give {3, 7} both ways round.
PairKey KeyOf(const ColliderSlot& a, const ColliderSlot& b) {
    return a.serial < b.serial ? PairKey{a.serial, b.serial} : PairKey{b.serial, a.serial};
}

// Which parts of `other` truly overlap the tested object (distance <= 0): -1 for a plain
// object, the child index for a body's compound.
struct OverlapTest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* other;
    std::vector<int> indices;
    explicit OverlapTest(const btCollisionObject* o) : other(o) {
        m_collisionFilterGroup = btBroadphaseProxy::AllFilter;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper*, int, int index1) override {
        // Bullet also reports points that are still slightly apart; those are no overlap, while an
        // exact touch at 0 counts.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the two objects in either order, so the index is taken from whichever
        // side holds `other`.
        const int index = w0->getCollisionObject() == other ? index0 : index1;
        if (std::find(indices.begin(), indices.end(), index) == indices.end()) indices.push_back(index);
        return 0;
    }
};

// `a` is the slot with serial key.lo and `b` the one with key.hi, the order the events keep.
struct TriggerHit {
    PairKey key;
    ColliderSlot* a;
    ColliderSlot* b;
};

}  // namespace

btBroadphasePair* GhostPairs::addOverlappingPair(btBroadphaseProxy* a, btBroadphaseProxy* b) {
    // Both sides are looked at, since two triggers can form a pair. The tag is tested before the
    // cast because it decides what the user pointer points to.
    for (const btBroadphaseProxy* p : {a, b}) {
        const auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (btGhostObject::upcast(o) && o->getUserIndex() == kTagCollider)
            static_cast<ColliderSlot*>(o->getUserPointer())->mayOverlap = true;
    }
    return btGhostPairCallback::addOverlappingPair(a, b);
}

// Turns one side of a Bullet contact into its collider. Child i of a compound is parts[i], because
// RebuildBody adds the children in that order. Callers must expect null, for an untagged object or
// an index out of range.
ColliderSlot* Impl::SlotFor(const btCollisionObject* o, int childIndex) const {
    if (o->getUserIndex() == kTagCollider) return static_cast<ColliderSlot*>(o->getUserPointer());
    if (o->getUserIndex() != kTagBody) return nullptr;
    const auto* b = static_cast<const BodySlot*>(o->getUserPointer());
    if (b->lone) return b->lone;  // also when its shape stands in for the compound (no child index)
    if (childIndex >= 0 && childIndex < static_cast<int>(b->parts.size()))
        return b->parts[static_cast<size_t>(childIndex)];
    return nullptr;
}

// The binary search relies on `colliders` being ordered by serial. Null means that the collider
// has gone since the serial was noted.
ColliderSlot* Impl::FindSlot(uint64_t serial) const {
    auto it =
        std::lower_bound(colliders.begin(), colliders.end(), serial,
                         [](const std::unique_ptr<ColliderSlot>& s, uint64_t v) { return s->serial < v; });
    return it != colliders.end() && (*it)->serial == serial ? it->get() : nullptr;
}

Event Impl::MakeEvent(Event::Kind kind, ColliderSlot& a, ColliderSlot& b) const {
    // By the time events are made the solver has already changed the dynamic bodies' velocities,
    // so the speed they met at is the one noted before the step. The solver does not push a
    // kinematic body, so its current velocity will do. A collider without a body counts as still.
    auto velocity = [](const ColliderSlot& s) {
        if (!s.owner) return Vec3(0);
        if (s.owner->kinematic) return FromBt(s.owner->rb->getLinearVelocity());
        return s.owner->stillBeforeStep ? Vec3(0) : s.owner->velocityBeforeStep;
    };
    Event e;
    e.kind = kind;
    e.a = Ref<Collider>(a.collider);
    e.b = Ref<Collider>(b.collider);
    // The serials let Valid tell, at hand-out time, whether the collider is still registered as it
    // was here.
    e.serialA = a.serial;
    e.serialB = b.serial;
    e.bodyA = Ref<RigidBody>(a.owner ? a.owner->body : nullptr);
    e.bodyB = Ref<RigidBody>(b.owner ? b.owner->body : nullptr);
    e.velocityA = velocity(a);
    e.velocityB = velocity(b);
    return e;
}

// Finds the pairs that overlap now and compares them with the last pass: a pair only in the old
// list gives an exit, one only in the new list an enter. Both lists are sorted and free of
// duplicates, as the binary searches need.
void Impl::CollectTriggers(std::vector<Event>& events) {
    std::vector<TriggerHit> hits;
    // Without triggers `hits` stays empty, so pairs left from the last pass still go through the
    // exit loop below.
    if (triggerCount > 0) {
        // Candidates come from the broadphase at the poses the step produced.
        UpdateAwakeBounds();
        aabbsStale = false;
        for (ColliderSlot* sp : triggerSlots) {
            ColliderSlot& s = *sp;
            if (!s.inWorld || !s.mayOverlap) continue;
            btGhostObject* ghost = btGhostObject::upcast(s.object.get());
            if (ghost->getNumOverlappingObjects() == 0) {
                s.mayOverlap = false;  // most triggers, most of the time: nothing near
                continue;
            }
            auto hit = [&](ColliderSlot* o) {
                if (!o || o == &s) return;
                if (s.serial < o->serial)
                    hits.push_back({KeyOf(s, *o), &s, o});
                else
                    hits.push_back({KeyOf(s, *o), o, &s});
            };
            for (int i = 0; i < ghost->getNumOverlappingObjects(); ++i) {
                btCollisionObject* other = ghost->getOverlappingObject(i);
                const bool otherMoved =
                    other->getUserIndex() == kTagBody
                        ? Moved(*static_cast<const BodySlot*>(other->getUserPointer()))
                        : Moved(*static_cast<const ColliderSlot*>(other->getUserPointer()));
                if (!Moved(s) && !otherMoved) {
                    // Neither side moved since the last pass: its answer still holds.
                    auto known = [&](ColliderSlot* o) {
                        // `overlapping` still holds the last pass's pairs here; it is replaced
                        // only after all triggers are done.
                        if (std::binary_search(overlapping.begin(), overlapping.end(), KeyOf(s, *o))) hit(o);
                    };
                    if (other->getUserIndex() == kTagBody)
                        for (ColliderSlot* c : static_cast<const BodySlot*>(other->getUserPointer())->parts)
                            known(c);
                    else
                        known(static_cast<ColliderSlot*>(other->getUserPointer()));
                    continue;
                }
                OverlapTest test(other);
                dispatcher.confirming = true;
                world.contactPairTest(ghost, other, test);
                // Must be cleared before the next step; left on, the dispatcher would let sleeping
                // pairs and triggers through to the narrow phase.
                dispatcher.confirming = false;
                for (int index : test.indices)
                    hit(SlotFor(other, index));
            }
        }
        // Two overlapping triggers each report their pair, so a key can occur twice. Sorting
        // brings the copies together for unique and puts `now` in order for the searches.
        std::sort(hits.begin(), hits.end(),
                  [](const TriggerHit& x, const TriggerHit& y) { return x.key < y.key; });
        hits.erase(std::unique(hits.begin(), hits.end(),
                               [](const TriggerHit& x, const TriggerHit& y) { return x.key == y.key; }),
                   hits.end());
    }
    std::vector<PairKey> now;
    now.reserve(hits.size());
    for (const TriggerHit& h : hits)
        now.push_back(h.key);
    for (const PairKey& k : overlapping)
        if (!std::binary_search(now.begin(), now.end(), k)) {
            // If either collider is gone, the pair is dropped without an exit event.
            ColliderSlot* a = FindSlot(k.lo);
            ColliderSlot* b = FindSlot(k.hi);
            if (a && b) events.push_back(MakeEvent(Event::TriggerExit, *a, *b));
        }
    // Enters are added after the exits, and Dispatch keeps that order.
    for (const TriggerHit& h : hits)
        if (!std::binary_search(overlapping.begin(), overlapping.end(), h.key))
            events.push_back(MakeEvent(Event::TriggerEnter, *h.a, *h.b));
    overlapping = std::move(now);
    // Raising the number makes Moved false for all slots at once, with no walk to clear flags: a
    // slot stamped 5 counts as moved while `pass` is 5, and no longer when it is 6.
    ++pass;  // whatever moved before this pass has now been seen
    anyMoved = false;
}

void Impl::CollectContacts(std::vector<Event>& events) {
    // Most steps begin no contact: find the touching pairs first, read contact points only
    // for the pairs that are new.
    auto qualifies = [](const btManifoldPoint& p) {
        // Near points the solver did not push on are only proximity.
        return p.getDistance() <= 0 || p.getAppliedImpulse() > 0;
    };
    // The scratch vectors are members so that their memory is reused from step to step.
    std::vector<PairHit>& hits = scratchHits;
    hits.clear();
    const int manifolds = dispatcher.getNumManifolds();
    // Only a body of several colliders can hold more than one collider pair in a manifold. Any
    // other object keys its pairs by one serial, kept where the object's record is read anyway:
    // 0 when it has no collider to touch with.
    auto soleSerial = [](const btCollisionObject* o, uint64_t& serial) {
        if (o->getUserIndex() == kTagCollider) {
            serial = static_cast<const ColliderSlot*>(o->getUserPointer())->serial;
            return true;
        }
        if (o->getUserIndex() != kTagBody) {
            serial = 0;
            return true;
        }
        const auto* b = static_cast<const BodySlot*>(o->getUserPointer());
        serial = b->loneSerial;
        // False only for a body with several parts, whose contact points must then be looked at
        // one by one. An empty body answers true with serial 0 and is skipped.
        return b->lone || b->parts.empty();
    };
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        if (points == 0) continue;
        uint64_t s0 = 0, s1 = 0;
        if (soleSerial(m->getBody0(), s0) && soleSerial(m->getBody1(), s1)) {
            if (s0 == 0 || s1 == 0 || s0 == s1) continue;
            for (int j = 0; j < points; ++j)
                if (qualifies(m->getContactPoint(j))) {
                    hits.push_back({s0 < s1 ? PairKey{s0, s1} : PairKey{s1, s0}, i});
                    // One qualifying point is enough, because this manifold can hold no other
                    // pair.
                    break;
                }
            continue;
        }
        // Starts as {0, 0}, which no real pair has. It filters out only runs of the same key:
        // points of pairs P, Q, P give three hits, and the grouping below merges the two for P.
        PairKey last;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            if (!qualifies(p)) continue;
            const ColliderSlot* c0 = SlotFor(m->getBody0(), p.m_index0);
            const ColliderSlot* c1 = SlotFor(m->getBody1(), p.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const PairKey key = KeyOf(*c0, *c1);
            if (key == last) continue;
            hits.push_back({key, i});
            last = key;
        }
    }
    // Ordered by key and then by manifold. This puts the hits of one pair side by side, even from
    // several manifolds, and repeats of a manifold next to each other, which the skip in the loop
    // over `h` relies on.
    std::sort(hits.begin(), hits.end());
    std::vector<PairKey>& now = scratchKeys;
    now.clear();
    size_t before = 0;  // both lists are sorted: one walk along `touching` answers every key
    for (size_t i = 0; i < hits.size();) {
        size_t end = i;
        while (end < hits.size() && hits[end].key == hits[i].key)
            ++end;
        const PairKey key = hits[i].key;
        now.push_back(key);
        // With `touching` holding {1, 2} and {1, 5}, a hit on {1, 5} steps past the first entry
        // and stops at the second; the keys match, so the contact is an old one and makes no
        // event.
        while (before < touching.size() && touching[before] < key)
            ++before;
        if (before == touching.size() || !(touching[before] == key)) {
            std::vector<ContactRecord> contacts;
            ColliderSlot* lo = nullptr;
            ColliderSlot* hi = nullptr;
            for (size_t h = i; h < end; ++h) {
                if (h > i && hits[h].manifold == hits[h - 1].manifold) continue;
                const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(hits[h].manifold);
                for (int j = 0; j < m->getNumContacts(); ++j) {
                    const btManifoldPoint& p = m->getContactPoint(j);
                    if (!qualifies(p)) continue;
                    ColliderSlot* c0 = SlotFor(m->getBody0(), p.m_index0);
                    ColliderSlot* c1 = SlotFor(m->getBody1(), p.m_index1);
                    // A manifold between bodies of several parts can also hold points of other
                    // pairs; those belong to their own events.
                    if (!c0 || !c1 || c0 == c1 || !(KeyOf(*c0, *c1) == key)) continue;
                    const Vec3 on0 = FromBt(p.getPositionWorldOnA());
                    const Vec3 on1 = FromBt(p.getPositionWorldOnB());
                    const Vec3 normalOn0 = FromBt(p.m_normalWorldOnB);  // from body 1 towards body 0
                    // Records are stored with the lower serial as `a`. When body 0 has the higher
                    // serial, the two points trade places and the normal is negated, so that it
                    // still points towards `a`.
                    const bool straight = c0->serial < c1->serial;
                    lo = straight ? c0 : c1;
                    hi = straight ? c1 : c0;
                    contacts.push_back({key, lo, hi, straight ? on0 : on1, straight ? on1 : on0,
                                        straight ? normalOn0 : -normalOn0, p.getDistance()});
                }
            }
            // `lo` and `hi` are set by now: each hit came from a qualifying point, and the loop
            // above reads the same manifolds with the same test.
            Event e = MakeEvent(Event::CollisionEnter, *lo, *hi);
            e.contacts = std::move(contacts);
            events.push_back(std::move(e));
        }
        i = end;
    }
    // The swap leaves the old list's memory in scratchKeys for the next step. A pair that has
    // ended just drops out here, without an event.
    touching.swap(now);
}

namespace {

// An object marked for destruction is as good as gone: a projectile that destroys itself on
// its first hit must not hit a second time in the same step.
bool Doomed(const Collider& c) {
    // The walk covers the ancestors too, so a mark on any parent also counts for the collider.
    for (const SceneNode* n = &c.Node(); n; n = n->Parent())
        if (n->Object().IsPendingDestroy()) return true;
    return false;
}

// The event still stands only while both colliders are in the world as they were when it
// was found.
bool Valid(const Event& e) {
    // SerialOf gives 0 for a collider that is no longer registered, which cannot match, as serials
    // start at 1. One that was re-enabled has a new serial, so an old event does not reach it.
    const Collider* a = e.a.Get();
    const Collider* b = e.b.Get();
    return a && b && Impl::SerialOf(*a) == e.serialA && Impl::SerialOf(*b) == e.serialB && !Doomed(*a) &&
           !Doomed(*b);
}

// Shows the event from one side. relativeVelocity is the other's velocity minus one's own: if a
// moves at (3, 0, 0) and b rests, side a gets (-3, 0, 0) and side b gets (3, 0, 0).
Collision MakeCollision(const Event& e, bool sideA) {
    Collision c;
    Collider* self = sideA ? e.a.Get() : e.b.Get();
    c.collider = sideA ? e.b.Get() : e.a.Get();
    c.body = sideA ? e.bodyB.Get() : e.bodyA.Get();
    c.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
    c.contacts.reserve(e.contacts.size());
    // Each side gets the point on the other collider's surface and a normal that points towards
    // itself.
    for (const ContactRecord& r : e.contacts)
        c.contacts.push_back({sideA ? r.pointOnB : r.pointOnA, sideA ? r.normalOnA : -r.normalOnA,
                              r.separation, self, c.collider});
    return c;
}

}  // namespace

uint64_t Impl::SerialOf(const Collider& c) {
    return c.slot_ ? c.slot_->serial : 0;
}

// Callbacks run arbitrary scene code, so objects and behaviours are held as Refs and looked up
// again before each use.
void Impl::Dispatch(std::vector<Event>& events) {
    for (const Event& e : events) {
        // Checked once per event: a callback that removes a collider cancels the events still
        // waiting for it, while the event being handed out reaches both sides.
        if (!Valid(e)) continue;
        for (int side = 0; side < 2; ++side) {
            const bool sideA = side == 0;
            Collider* self = sideA ? e.a.Get() : e.b.Get();
            // The callbacks of the first side may have destroyed this collider.
            if (!self) break;
            RigidBody* body = sideA ? e.bodyA.Get() : e.bodyB.Get();
            std::vector<Ref<SceneObject>> receivers{Ref<SceneObject>(&self->Object())};
            // The collider's own object hears first, then its body's object. The comparison keeps
            // a body on the same object from being told twice.
            if (body && &body->Object() != &self->Object()) receivers.emplace_back(&body->Object());
            for (const Ref<SceneObject>& ref : receivers) {
                SceneObject* object = ref.Get();
                if (!object) continue;
                // The behaviours are listed before any is called, because a callback may add or
                // remove components and so upset a walk over Components().
                std::vector<Ref<Behaviour>> targets;
                for (const auto& c : object->Components())
                    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !b->IsDestroyed())
                        targets.emplace_back(b);
                for (const Ref<Behaviour>& t : targets) {
                    // Any callback may have deactivated or destroyed something.
                    Collider* other = sideA ? e.b.Get() : e.a.Get();
                    Behaviour* b = t.Get();
                    object = ref.Get();
                    // Without both colliders there is nothing left to report, so the loop ends; a
                    // behaviour that is gone or inactive is merely passed over, and the others
                    // still hear.
                    if (!other || !e.a.Get() || !e.b.Get()) break;
                    if (!b || b->IsDestroyed() || !object || !object->ActiveInHierarchy()) continue;
                    switch (e.kind) {
                        case Event::TriggerEnter:
                            b->OnTriggerEnter(*other);
                            break;
                        case Event::TriggerExit:
                            b->OnTriggerExit(*other);
                            break;
                        case Event::CollisionEnter:
                            // Built anew for each call, so its pointers reflect what earlier
                            // callbacks have destroyed.
                            b->OnCollisionEnter(MakeCollision(e, sideA));
                            break;
                    }
                }
            }
        }
    }
}

}  // namespace engine::physics_detail
