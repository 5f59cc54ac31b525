#include <algorithm>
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

bool Impl::Sync(float stepDt) {
    anyAsleep = -1;
    SyncColliders();
    // A body whose settings, shape, node and layers are as they were needs nothing.
    const bool layersChanged = SceneObject::LayerChanges() != seenLayerChanges;
    seenLayerChanges = SceneObject::LayerChanges();
    bool busy = false;
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (layersChanged || !b.inWorld || b.settingsDirty || b.shapeDirty ||
            b.node->PoseVersion() != b.nodeVersion)
            SyncBody(b);
        // In the same walk: the rest of the line is read there anyway.
        if (stepDt > 0 && b.inWorld) {
            if (b.kinematic || b.rb->isActive())
                busy = PrepareStep(b, stepDt) || busy;
            else
                b.stillBeforeStep = true;  // see PrepareStep
        }
    }
    if (refilterAll) {
        refilterAll = false;
        for (auto& b : bodies)
            if (b->inWorld) RefreshProxy(*b->rb);
        for (auto& c : colliders)
            if (c->inWorld) RefreshProxy(*c->object);
    }
    SyncJoints();
    return busy;
}

void Impl::PrepareQueries() {
    Sync(0);
    if (aabbsStale) {
        UpdateAwakeBounds();
        aabbsStale = false;
    }
}

void Impl::UpdateAwakeBounds() {
    scratchAwake.clear();
    for (auto& b : bodies)
        if (b->inWorld && b->rb->isActive()) scratchAwake.push_back(b->rb);
    // In the order Bullet holds them: the order pairs are found in, and so the solver's.
    std::sort(scratchAwake.begin(), scratchAwake.end(),
              [](const btCollisionObject* a, const btCollisionObject* b) {
                  return a->getWorldArrayIndex() < b->getWorldArrayIndex();
              });
    for (btCollisionObject* o : scratchAwake)
        world.updateSingleAabb(o);
}

// ---- the step ----

bool Impl::PrepareStep(BodySlot& b, float dt) {
    btRigidBody& rb = *b.rb;
    if (b.kinematic) {
        if (b.hasMove) {
            const btTransform t(ToBt(b.moveRot), ToBt(b.movePos + b.moveRot * b.com));
            b.motion->target = t;
            rb.setWorldTransform(t);
            MarkMoved(b);
        }
        return true;
    }
    if (!rb.isActive()) {
        // Asleep means still: Bullet zeroes a sleeping body's velocity, and giving it one wakes it.
        // A body woken later in the sync's walk was asleep until then.
        b.stillBeforeStep = true;
        return false;
    }
    if (b.drag > 0) rb.setLinearVelocity(rb.getLinearVelocity() / (1 + dt * b.drag));
    if (b.angularDrag > 0) rb.setAngularVelocity(rb.getAngularVelocity() / (1 + dt * b.angularDrag));
    b.stillBeforeStep = false;
    b.velocityBeforeStep = FromBt(rb.getLinearVelocity());
    return true;
}

void Impl::Step(float dt) {
    if (!(dt > 0)) return;
    const bool busy = Sync(dt);
    // Nothing awake and nothing moved since the last step: the step changes no pose, no contact
    // and no overlap, so there is nothing to write back or gather afterwards.
    const bool quiet = !busy && !anyMoved;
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
