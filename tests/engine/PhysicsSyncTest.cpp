// The physics world looks only at colliders whose node moved or whose settings changed since
// the last sync. Whatever changes, what queries see must be what the nodes and colliders say.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

struct Box3 {
    Vec3 lo, hi;
};

// The world bounds a box or sphere collider has where its node is now, worked out from the node.
Box3 ExpectedBounds(const Collider& c) {
    const SceneNode& n = c.Node();
    const Vec3 scale = glm::abs(n.LossyScale());
    const Vec3 center = n.Position() + n.Rotation() * (c.Center() * n.LossyScale());
    Vec3 half;
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
        const Vec3 h = glm::abs(box->Size()) * scale * 0.5f;
        const Mat4 r = glm::mat4_cast(n.Rotation());
        for (int i = 0; i < 3; ++i)
            half[i] = std::fabs(r[0][i]) * h.x + std::fabs(r[1][i]) * h.y + std::fabs(r[2][i]) * h.z;
    } else {
        const auto& ball = dynamic_cast<const SphereCollider&>(c);
        half = Vec3(std::fabs(ball.Radius()) * std::max({scale.x, scale.y, scale.z}));
    }
    return {center - half, center + half};
}

// Random moves, reparenting, scaling, resizing, layers, triggers, bodies coming and going,
// activation, refused shapes fixed again and destruction, with queries in between. After each
// change every collider's bounds, layer, trigger setting and body as the physics world has them
// must match its node and settings; a collider the sync failed to look at keeps its old ones.
TEST(PhysicsSync, WhatQueriesSeeFollowsEveryChangeToNodesAndColliders) {
    Log::SetEcho(false);
    World world;
    world.GetClock().fixedDeltaTime = 0.02f;
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    std::vector<Ref<SceneObject>> made;
    uint32_t seed = 20270102;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto coord = [&] { return static_cast<float>(next(2001)) / 100.0f - 10.0f; };
    auto live = [&] {
        std::vector<SceneObject*> out;
        for (const Ref<SceneObject>& r : made)
            if (SceneObject* o = r.Get(); o && !o->IsDestroyed() && !o->IsPendingDestroy()) out.push_back(o);
        return out;
    };
    auto make = [&](SceneNode* parent) {
        std::string name = "o";
        name += std::to_string(made.size());
        SceneObject& o = world.CreateObject(name, parent);
        o.Node().SetPosition({coord(), coord(), coord()});
        if (next(2))
            o.AddComponent<BoxCollider>().SetSize({0.5f + next(4) * 0.5f, 1, 0.5f + next(3) * 0.5f});
        else
            o.AddComponent<SphereCollider>().SetRadius(0.25f + next(4) * 0.25f);
        made.emplace_back(&o);
    };
    for (int i = 0; i < 24; ++i)
        make(nullptr);

    int checkedParts = 0, checkedStandalone = 0;
    for (int step = 0; step < 500; ++step) {
        const std::vector<SceneObject*> objects = live();
        ASSERT_FALSE(objects.empty());
        SceneObject& o = *objects[next(static_cast<uint32_t>(objects.size()))];
        SceneObject& other = *objects[next(static_cast<uint32_t>(objects.size()))];
        Collider* c = o.GetComponent<Collider>();
        SCOPED_TRACE(step);
        switch (next(14)) {
            case 0:
                o.Node().SetPosition({coord(), coord(), coord()});
                break;
            case 1:
                o.Node().SetLocalEulerAngles({coord() * 9, coord() * 9, coord() * 9});
                break;
            case 2:
                o.Node().SetLocalScale({0.5f + next(4) * 0.5f, 1, 0.5f + next(3) * 0.5f});
                break;
            case 3:
                o.Node().SetParent(next(3) == 0 ? nullptr : &other.Node(), next(2) == 0);
                break;
            case 4:
                o.SetLayer(static_cast<int>(next(4)));
                break;
            case 5:
                c->SetTrigger(!c->IsTrigger());
                break;
            case 6:
                if (auto* box = dynamic_cast<BoxCollider*>(c))
                    box->SetSize(box->Size() * 1.5f);
                else
                    static_cast<SphereCollider*>(c)->SetRadius(static_cast<SphereCollider*>(c)->Radius() +
                                                               0.25f);
                break;
            case 7:
                c->SetCenter({coord() * 0.1f, 0, 0});
                break;
            case 8:
                if (RigidBody* b = o.GetComponent<RigidBody>()) {
                    world.Destroy(*b);
                    world.StepFrames(1, 0.02f);  // gone at the end of the frame
                } else {
                    RigidBody& body = o.AddComponent<RigidBody>();
                    body.SetKinematic(true);
                }
                break;
            case 9:
                o.SetActive(!o.ActiveSelf());
                break;
            case 10:
                // Refused while its size is not a number; back in once it is one again.
                if (auto* box = dynamic_cast<BoxCollider*>(c)) {
                    box->SetSize(Vec3(std::numeric_limits<float>::quiet_NaN()));
                    physics.SyncTransforms();
                    box->SetSize(Vec3(1, 2, 1));
                }
                break;
            case 11:
                make(next(2) ? &o.Node() : nullptr);
                break;
            case 12:
                if (objects.size() > 12) world.Destroy(o);
                break;
            case 13:
                world.StepFrames(1, 0.02f);
                break;
        }
        if (next(3) == 0) world.StepFrames(1, 0.02f);  // destruction lands, a step runs
        // What a query sees: the bounds, and the layer and trigger setting through an overlap test.
        for (SceneObject* x : live()) {
            if (!x->ActiveInHierarchy()) continue;
            Collider& xc = *x->GetComponent<Collider>();
            Vec3 lo, hi;
            ASSERT_TRUE(xc.GetBounds(lo, hi)) << x->Name() << " is not in the physics world";
            const Box3 want = ExpectedBounds(xc);
            const float tolerance = 2e-3f * (1 + glm::length(want.hi));
            for (int i = 0; i < 3; ++i) {
                ASSERT_NEAR(lo[i], want.lo[i], tolerance) << x->Name() << " axis " << i;
                ASSERT_NEAR(hi[i], want.hi[i], tolerance) << x->Name() << " axis " << i;
            }
            // The body is the nearest one at or above the collider's object.
            RigidBody* owner = nullptr;
            for (SceneNode* n = &x->Node(); n && !owner; n = n->Parent())
                owner = n->Object().GetComponent<RigidBody>();
            ASSERT_EQ(xc.AttachedBody(), owner) << x->Name() << " belongs to the wrong body";
            (owner ? checkedParts : checkedStandalone)++;
            const Vec3 middle = (want.lo + want.hi) * 0.5f;
            auto found = [&](uint32_t mask, TriggerInteraction triggers) {
                const std::vector<Collider*> hits = physics.OverlapSphere(middle, 0.01f, mask, triggers);
                return std::find(hits.begin(), hits.end(), &xc) != hits.end();
            };
            const uint32_t own = 1u << x->Layer();
            ASSERT_TRUE(found(own, TriggerInteraction::Collide)) << x->Name() << " not on its layer";
            ASSERT_FALSE(found(~own, TriggerInteraction::Collide)) << x->Name() << " on an old layer";
            ASSERT_EQ(found(kAllLayers, TriggerInteraction::Ignore), !xc.IsTrigger())
                << x->Name() << " trigger setting";
        }
    }
    // The walk reached colliders of both kinds many times.
    EXPECT_GT(checkedParts, 500);
    EXPECT_GT(checkedStandalone, 2000);
    Log::SetEcho(true);
}

}  // namespace
