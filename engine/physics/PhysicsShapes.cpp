#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "engine/physics/PhysicsSupport.h"

namespace engine::physics_detail {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
// Floor for half extents and radii, so that a flat or zero-sized collider still has some
// thickness.
constexpr float kMinExtent = 0.0005f;
// Metres. Beyond this a float has no centimetres left, and a shape reaching further would
// break Bullet's bounds and every ray cast.
constexpr float kMaxExtent = 1e6f;
constexpr float kBoxMargin = 0.04f;
}  // namespace

void Impl::AddCollider(Collider& c) {
    auto s = std::make_unique<ColliderSlot>();
    s->impl = this;
    s->collider = &c;
    s->serial = nextSerial++;
    s->trigger = c.IsTrigger();
    s->pendingOwner = true;
    MarkMoved(*s);
    c.slot_ = s.get();
    c.Node().AddWatcher(*s);
    Queue(*s);
    if (s->trigger) triggerSlots.push_back(s.get());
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
    c.Node().RemoveWatcher(*s);
    Unqueue(*s);
    if (s->trigger) Erase(triggerSlots, s);
    c.slot_ = nullptr;
    colliders.erase(std::find_if(colliders.begin(), colliders.end(),
                                 [s](const std::unique_ptr<ColliderSlot>& p) { return p.get() == s; }));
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

// Gives the reason for the first failing component. Values are judged by magnitude, so negative
// ones pass, as does exactly 1e6.
const char* Unusable(const Vec3& v) {
    for (int i = 0; i < 3; ++i)
        if (const char* why = Unusable(v[i])) return why;
    return nullptr;
}

}  // namespace

// The old shape is freed here, so the caller must first have taken it out of Bullet. Each refusal
// returns early and leaves the shape null and the volume 0.
void Impl::BuildShape(ColliderSlot& s, const Vec3& scale) {
    ShapeDesc d = s.collider->Describe();
    // Recorded before any check, so a refused collider does not count as stale again, and its
    // warning is not repeated, until a value changes.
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
        Log::Warning(c.MessagePrefix() + "" + field + " " + why +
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
    // Both forms are checked because the product can be too large when its factors are not: a
    // center of 2000 at scale 1000 lies at 2e6.
    if (refused("center " + Text(d.center), Unusable(d.center)) ||
        refused("center " + Text(d.center) + " at scale " + Text(scale), Unusable(d.center * scale)))
        return;
    std::unique_ptr<btCollisionShape> shape;
    switch (d.kind) {
        case ShapeDesc::Box: {
            if (refused("size " + Text(d.size), Unusable(d.size)) ||
                refused("size " + Text(d.size) + " at scale " + Text(scale), Unusable(d.size * k)))
                return;
            // Size (2, 0, 1) at scale 1 gives half extents (1, 0.0005, 0.5); the margin then drops
            // from 0.04 to 0.00025, half the thinnest extent.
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
            // A sphere cannot be stretched, so the largest axis scale applies: radius 0.5 at scale
            // (1, 2, 3) becomes 1.5.
            const float r = std::max(std::fabs(d.radius) * std::max({k.x, k.y, k.z}), kMinExtent);
            if (refused("radius " + Text(d.radius) + " at scale " + Text(scale), Unusable(r))) return;
            s.volume = 4.0f / 3.0f * kPi * r * r * r;
            shape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ShapeDesc::Capsule: {
            if (refusedLength("radius", d.radius) || refusedLength("height", d.height)) return;
            if (d.direction < 0 || d.direction > 2) {
                Log::Warning(c.MessagePrefix() + "direction " + std::to_string(d.direction) +
                             " is not an axis (0 x, 1 y, 2 z); using 1");
                // Only the local copy is corrected. shapeDesc keeps the collider's own value, so
                // the next comparison finds no change and does not rebuild.
                d.direction = 1;
            }
            const int axis = d.direction;
            // The two axes other than the capsule's own: for y (1) these are 2 and 0, so the
            // larger of the z and x scales widens it.
            const float across = std::max(k[(axis + 1) % 3], k[(axis + 2) % 3]);
            const float r = std::max(std::fabs(d.radius) * across, kMinExtent);
            const float h = std::fabs(d.height) * k[axis];
            if (refused("radius " + Text(d.radius) + " at scale " + Text(scale), Unusable(r)) ||
                refused("height " + Text(d.height) + " at scale " + Text(scale), Unusable(h)))
                return;
            // Bullet's capsule height leaves out the round caps. Height 2 with radius 0.5 gives a
            // cylinder of 1; a height below the diameter gives 0, which is a sphere.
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

// The sign of the scale is kept, unlike for sizes: a center of 1 at scale -2 lies at -2, mirrored
// with the node.
Vec3 Impl::ScaledCenter(const ColliderSlot& s, const Vec3& scale) const {
    const Vec3 c = s.collider->Center();
    return Finite(c) ? c * scale : Vec3(0);
}

// ---- ownership and static colliders ----

BodySlot* Impl::FindOwner(const Collider& c) const {
    // Starts at the collider's own object and climbs, so the nearest body wins. Null means that
    // the collider is static.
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
    Queue(s);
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

namespace {
// While the owner still has to be looked up, `owner` and `sameObject` may be out of date, so such
// a slot does not qualify.
bool RidesItsBody(const ColliderSlot& s) {
    return s.owner && s.sameObject && !s.trigger && !s.pendingOwner;
}
}  // namespace

void ColliderSlot::PoseChanged() {
    impl->Queue(*this);
}

void Impl::Queue(ColliderSlot& s) {
    if (s.queued) return;
    s.queued = true;
    queue.push_back(&s);
}

void Impl::Unqueue(ColliderSlot& s) {
    if (!s.queued) return;
    s.queued = false;
    Erase(queue, &s);
}

void Impl::SyncColliders() {
    if (SceneObject::LayerChanges() != seenColliderLayers) {
        seenColliderLayers = SceneObject::LayerChanges();
        for (auto& s : colliders)
            Queue(*s);
    }
    if (queue.empty()) return;
    // In registration order, as Bullet has always been told of them: its pair order, and so
    // the solver's, follows the order objects are added and moved in.
    std::vector<ColliderSlot*>& batch = queueScratch;
    batch.swap(queue);
    std::sort(batch.begin(), batch.end(),
              [](const ColliderSlot* a, const ColliderSlot* b) { return a->serial < b->serial; });
    for (ColliderSlot* sp : batch)
        sp->queued = false;
    for (ColliderSlot* sp : batch) {
        ColliderSlot& s = *sp;
        if (RidesItsBody(s)) continue;  // moves with its body
        const SceneNode& n = s.collider->Node();
        const uint64_t version = n.PoseVersion();
        const int layer = s.collider->Object().Layer();
        const bool standalone = !s.owner || s.trigger;
        if (!s.pendingOwner && version == s.nodeVersion && !s.dirty && !s.refilter &&
            (!standalone || (s.inWorld && layer == s.layer)))
            continue;
        // The owner changes only with the bodies (which mark the colliders they may own) or with
        // a move to another parent somewhere above, not with every move of the node.
        const uint64_t hierarchy = SceneNode::HierarchyChanges();
        if (s.pendingOwner || (version != s.nodeVersion && hierarchy != s.hierarchySeen)) {
            s.pendingOwner = false;
            s.hierarchySeen = hierarchy;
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
        // Refused: looked at again each time, until its values change.
        if (!s.inWorld) Queue(s);
    }
    batch.clear();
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
    // A sphere turned about its own centre covers what it covered: its bounds and its overlaps
    // stay as they are (a pickup spinning in place).
    const bool turnedInPlace =
        s.inWorld && s.shapeDesc.kind == ShapeDesc::Sphere && SameBits(pos, s.placedCenter);
    if (PoseUsable(n, pos, rot, s.warnedPose, "collider")) {
        s.object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos)));
        s.placedCenter = pos;
    }
    const bool layerChanged = layer != s.layer;
    s.layer = layer;
    if (s.inWorld && !s.trigger && AnyAsleep()) WakeTouching(*s.object);
    if (!s.inWorld) {
        world.addCollisionObject(s.object.get(), btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
        s.inWorld = true;
        if (s.trigger) ++triggerCount;
    } else if (layerChanged || s.refilter) {
        RefreshProxy(*s.object);
    } else if (turnedInPlace) {
        s.nodeVersion = n.PoseVersion();
        return;
    } else {
        world.updateSingleAabb(s.object.get());
    }
    s.refilter = false;
    MarkMoved(s);
    s.nodeVersion = n.PoseVersion();
}

}  // namespace engine::physics_detail
