#include <vector>

#include "engine/physics/PhysicsInternal.h"

namespace engine::physics_detail {

bool Impl::AnyAsleep() {
    if (anyAsleep < 0) {
        anyAsleep = 0;
        for (auto& b : bodies)
            if (b->rb->getActivationState() == ISLAND_SLEEPING) {
                anyAsleep = 1;
                break;
            }
    }
    return anyAsleep == 1;
}

void Impl::Sync() {
    anyAsleep = -1;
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
    bool quiet = !anyMoved;
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.inWorld) continue;
        btRigidBody& rb = *b.rb;
        if (b.kinematic) {
            quiet = false;
            if (b.hasMove) {
                const btTransform t(ToBt(b.moveRot), ToBt(b.movePos + b.moveRot * b.com));
                b.motion->target = t;
                rb.setWorldTransform(t);
                MarkMoved(b);
            }
            continue;
        }
        if (rb.isActive()) {
            quiet = false;
            if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() / (1 + dt * b.drag));
            if (b.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() / (1 + dt * b.angularDrag));
            b.velocityBeforeStep = FromBt(rb.getLinearVelocity());
        } else {
            // Asleep means still: Bullet zeroes a sleeping body's velocity, and giving it one
            // wakes it.
            b.velocityBeforeStep = Vec3(0);
        }
    }
    world.stepSimulation(dt, 1, dt);
    if (quiet) return;
    WriteBack();
    SyncColliders();  // triggers and child colliders follow the nodes just written
    aabbsStale = true;

    std::vector<Event> events;
    CollectTriggers(events);
    CollectContacts(events);
    Dispatch(events);
}

void Impl::WriteBack() {
    // Writing a node moves its descendants; only then can another body's node have moved.
    bool nested = false;
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.inWorld) continue;
        if (b.kinematic) {
            if (b.hasMove) {
                b.hasMove = false;
                SceneNode& n = *b.node;
                n.SetPositionAndRotation(b.movePos, b.moveRot);
                b.localPos = n.LocalPosition();
                b.localRot = n.LocalRotation();
                b.nodeVersion = n.PoseVersion();
                nested = nested || n.ChildCount() > 0;
            }
            continue;
        }
        if (b.rb->isActive()) {
            MarkMoved(b);
            WriteNode(b);
            nested = nested || b.node->ChildCount() > 0;
        }
    }
    if (!nested) return;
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
