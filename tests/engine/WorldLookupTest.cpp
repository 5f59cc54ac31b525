// The world's lookups by tag and by type, and the world poses nodes remember, checked against
// what walking every object, or working a pose out from the locals, gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/core/World.h"

using namespace engine;

namespace {

class Shouts {
  public:
    virtual ~Shouts() = default;
};
class Plain : public Component {
    ENGINE_COMPONENT(Plain, "Test::Plain")
};
class Louder : public Plain, public Shouts {};

// Finding by tag and by type answers from lists the world keeps; they must give what a walk of
// every object in creation order gives, through creations, retagging, (de)activation, moves
// under other parents, components added to old objects, and destruction.
TEST(WorldLookups, ByTagAndTypeMatchAWalkOfTheWorldThroughChanges) {
    World world;
    std::vector<Ref<SceneObject>> made;  // creation order; a handle reads empty once its object is gone
    auto alive = [&] {
        std::vector<SceneObject*> out;
        for (const Ref<SceneObject>& r : made)
            if (SceneObject* o = r.Get(); o && !o->IsDestroyed()) out.push_back(o);
        return out;
    };
    auto walkComponents = [&](bool includeInactive) {
        std::vector<Plain*> out;
        for (SceneObject* o : alive())
            if (includeInactive || o->ActiveInHierarchy())
                for (Plain* p : o->GetComponents<Plain>())
                    out.push_back(p);
        return out;
    };
    auto walkTagged = [&](const std::string& tag) {
        std::vector<SceneObject*> out;
        for (SceneObject* o : alive())
            if (o->Tag() == tag && o->ActiveInHierarchy()) out.push_back(o);
        return out;
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* tags[] = {"Untagged", "Enemy", "Coin"};
    for (int step = 0; step < 600; ++step) {
        const std::vector<SceneObject*> live = alive();
        auto any = [&]() -> SceneObject* {
            return live.empty() ? nullptr : live[next(static_cast<uint32_t>(live.size()))];
        };
        switch (next(8)) {
            case 0:
            case 1: {
                SceneObject* parent = next(2) ? any() : nullptr;
                made.emplace_back(&world.CreateObject("o", parent ? &parent->Node() : nullptr));
                break;
            }
            case 2:
                if (SceneObject* o = any())
                    next(2) ? (void)o->AddComponent<Plain>() : (void)o->AddComponent<Louder>();
                break;
            case 3:
                if (SceneObject* o = any()) o->SetTag(tags[next(3)]);
                break;
            case 4:
                if (SceneObject* o = any()) o->SetActive(!o->ActiveSelf());
                break;
            case 5:
                if (SceneObject* o = any()) o->Node().SetParent(next(3) ? &any()->Node() : nullptr);
                break;
            case 6:
                if (SceneObject* o = any(); o && next(3) == 0) world.Destroy(*o);
                if (SceneObject* o = any())
                    if (Plain* p = o->GetComponent<Plain>(); p && next(2)) world.Destroy(*p);
                break;
            default:
                world.Step(1.0f / 60.0f);
        }
        ASSERT_EQ(world.FindComponents<Plain>(), walkComponents(false)) << "step " << step;
        ASSERT_EQ(world.FindComponents<Plain>(true), walkComponents(true)) << "step " << step;
        const std::vector<Plain*> first = walkComponents(false);
        ASSERT_EQ(world.FindComponent<Plain>(), first.empty() ? nullptr : first.front()) << "step " << step;
        ASSERT_EQ(world.FindComponents<Shouts>().size(),
                  static_cast<size_t>(std::count_if(first.begin(), first.end(),
                                                    [](Plain* p) { return dynamic_cast<Louder*>(p); })));
        for (const char* tag : tags) {
            ASSERT_EQ(world.FindAllWithTag(tag), walkTagged(tag)) << "step " << step << " tag " << tag;
            const std::vector<SceneObject*> tagged = walkTagged(tag);
            ASSERT_EQ(world.FindWithTag(tag), tagged.empty() ? nullptr : tagged.front());
        }
    }
}

// A node's world pose is remembered between changes: whatever moves (the node, its parent, an
// ancestor, or its place in the tree), the pose read is the one worked out from the locals, to
// the bit.
TEST(SceneNodeTest, WorldPoseFollowsEveryChangeAboveIt) {
    World world;
    auto& top = world.CreateObject("top");
    auto& mid = world.CreateObject("mid", &top.Node());
    auto& leaf = world.CreateObject("leaf", &mid.Node());
    auto& other = world.CreateObject("other");
    other.Node().SetPosition({-3, 1, 2});
    leaf.Node().SetLocalPosition({0, 0, 1});
    auto local = [](const SceneNode& n) {
        return glm::translate(Mat4(1), n.LocalPosition()) * glm::mat4_cast(n.LocalRotation()) *
               glm::scale(Mat4(1), n.LocalScale());
    };
    auto expectFresh = [&](const char* after) {
        Mat4 m(1);
        Quat q(1, 0, 0, 0);
        Vec3 s(1);
        std::vector<const SceneNode*> chain;
        for (const SceneNode* n = &leaf.Node(); n; n = n->Parent())
            chain.insert(chain.begin(), n);
        for (const SceneNode* n : chain) {
            m = n == chain.front() ? local(*n) : m * local(*n);
            q = n == chain.front() ? n->LocalRotation() : q * n->LocalRotation();
            s = n == chain.front() ? n->LocalScale() : s * n->LocalScale();
        }
        EXPECT_EQ(leaf.Node().LocalToWorld(), m) << after;
        EXPECT_EQ(leaf.Node().Rotation(), q) << after;
        EXPECT_EQ(leaf.Node().LossyScale(), s) << after;
        EXPECT_EQ(leaf.Node().Position(), Vec3(m * Vec4(0, 0, 0, 1))) << after;
        const Vec3 back = leaf.Node().InverseTransformPoint(leaf.Node().Position());
        EXPECT_NEAR(glm::length(back), 0, 1e-4) << after;
    };
    expectFresh("first read");
    top.Node().SetPosition({1, 2, 3});
    expectFresh("the top moved");
    mid.Node().SetLocalEulerAngles({0, 90, 0});
    expectFresh("the parent turned");
    top.Node().SetLocalScale({2, 1, 1});
    expectFresh("the top scaled");
    leaf.Node().SetLocalEulerAngles({10, 0, 0});
    expectFresh("the leaf turned");
    mid.Node().SetParent(&other.Node(), false);
    expectFresh("the parent moved under another node");
    other.Node().Translate({0, 5, 0});
    expectFresh("the new top moved");
    leaf.Node().SetParent(nullptr);
    expectFresh("the leaf detached");
}

}  // namespace
