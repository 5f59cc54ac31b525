#include <vector>

#include "engine/physics/PhysicsInternal.h"

namespace engine::physics_detail {

void Impl::Sync() {
    anyAsleep = false;
    for (auto& b : bodies)
        anyAsleep = anyAsleep || b->rb->getActivationState() == ISLAND_SLEEPING;
    SyncColliders();
    // A body whose settings, shape, node and layers are as they were needs nothing.
    const bool layersChanged = SceneObject::LayerChanges() != seenLayerChanges;
    seenLayerChanges = SceneObject::LayerChanges();
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!layersChanged && b.inWorld && !b.settingsDirty && !b.shapeDirty &&
            b.node->PoseVersion() == b.nodeVersion)
            continue;
        SyncBody(b);
    }
    if (refilterAll) {
        refilterAll = false;
        for (auto& b : bodies)
            if (b->inWorld) RefreshProxy(*b->rb);
        for (auto& c : colliders)
            if (c->inWorld) RefreshProxy(*c->object);
    }
    SyncJoints();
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
    // Nothing awake and nothing moved since the last step: the step changes no pose, no contact
    // and no overlap, so there is nothing to write back or gather afterwards.
    bool quiet = true;
    for (auto& c : colliders)
        quiet = quiet && !c->moved;
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.inWorld) continue;
        btRigidBody& rb = *b.rb;
        quiet = quiet && !b.moved && !b.kinematic && !rb.isActive();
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
    if (quiet) return;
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
            if (bp->inWorld && bp->node->PoseVersion() != bp->nodeVersion) {
                ReconcileBody(*bp);
                moved = true;
            }
        if (!moved) break;
    }
}

}  // namespace engine::physics_detail
