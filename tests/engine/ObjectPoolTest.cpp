/*
 * Checks that a pool tied to a World hands back despawned objects instead of building new ones.
 * CountingBlueprint builds a tiny object and raises the fixture's counter, so a Spawn that reuses
 * leaves the counter alone and one that builds moves it by one. The blueprint's address is the key
 * of its pool, and PoseProbe tells where the object stood when it was enabled. After world.Destroy
 * the tests run one step before they look at what is left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Blueprint.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// Records the world position its object has whenever it comes alive.
class PoseProbe : public Behaviour {
    ENGINE_COMPONENT(PoseProbe, "PoseProbe")
  public:
    std::vector<Vec3> enabledAt;
    void OnEnable() override { enabledAt.push_back(Node().Position()); }
};

// Builds one named object at half scale with a PoseProbe, counting what it builds; or nothing.
class CountingBlueprint : public Blueprint {
  public:
    // Keeps the address of the caller's counter, so the counter has to outlive the blueprint.
    CountingBlueprint(const char* name, int& built, bool empty = false)
        : name_(name), built_(&built), empty_(empty) {}
    SceneObject* Build(World& world, SceneNode* parent, const Pose* pose) const override {
        // Leaves before the counter moves, so a refused build is not counted.
        if (empty_) return nullptr;
        ++*built_;
        SceneObject& o = world.CreateObject(name_, parent);
        o.Node().SetLocalScale({0.5f, 0.5f, 0.5f});
        // The pose goes on before the probe is added, so the probe's first entry can already be
        // the spawn place.
        if (pose) o.Node().SetPositionAndRotation(pose->position, pose->rotation);
        o.AddComponent<PoseProbe>();
        return &o;
    }

  private:
    const char* name_;
    int* built_;
    bool empty_;
};

class ObjectPoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Log settings are static and shared by the tests of this process, hence the reset in
        // TearDown.
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override { Log::SetEcho(true); }

    World world;
    // Initialised from world, so it has to stay declared after it; built likewise comes before the
    // blueprints that point to it.
    ObjectPool& pool = ObjectPool::Of(world);
    int built = 0;
    const CountingBlueprint coin{"coin", built};
    const CountingBlueprint icon{"icon", built};
};

TEST_F(ObjectPoolTest, DespawnedObjectIsReusedWithNewPoseAndParent) {
    SceneObject& parentA = world.CreateObject("A");
    SceneObject& parentB = world.CreateObject("B");
    // Keeping the world scale under this parent would turn the local 0.5 into 0.125, which the
    // scale check below would catch.
    parentB.Node().SetLocalScale({4, 4, 4});
    const Quat turned = EulerToQuat({0, 90, 0});

    SceneObject* first = pool.Spawn(&coin, {1, 2, 3}, Quat(1, 0, 0, 0), &parentA.Node());
    ASSERT_TRUE(first);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(pool.IsSpawned(*first));

    pool.Despawn(*first);
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_EQ(first->Node().Parent(), nullptr);
    EXPECT_EQ(pool.FreeCount(&coin), 1);
    pool.Despawn(*first);  // twice: ignored
    EXPECT_EQ(pool.FreeCount(&coin), 1);

    SceneObject* again = pool.Spawn(&coin, {7, 8, 9}, turned, &parentB.Node());
    EXPECT_EQ(again, first);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(again->ActiveInHierarchy());
    EXPECT_EQ(again->Node().Parent(), &parentB.Node());
    const Vec3 p = again->Node().Position();
    EXPECT_NEAR(p.x, 7, 1e-4f);
    EXPECT_NEAR(p.y, 8, 1e-4f);
    EXPECT_NEAR(p.z, 9, 1e-4f);
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(glm::dot(again->Node().Rotation(), turned)), 1 - 1e-5f);
    // The scale it was built with, not one inherited from its stay in the pool.
    EXPECT_EQ(again->Node().LocalScale(), Vec3(0.5f));
    // OnEnable already saw the new place.
    const auto& seen = again->GetComponent<PoseProbe>()->enabledAt;
    // One entry from the build and one from the reuse.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen.back().x, 7, 1e-4f);
}

TEST_F(ObjectPoolTest, KeysKeepSeparatePools) {
    SceneObject* coinObject = pool.Spawn(&coin, {}, Quat(1, 0, 0, 0));
    pool.Despawn(*coinObject);
    SceneObject* iconObject = pool.Spawn(&icon, {}, Quat(1, 0, 0, 0));
    EXPECT_NE(iconObject, coinObject);
    EXPECT_EQ(iconObject->Name(), "icon");
    // The free coin does not serve the icon's key, so a second object is built.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(pool.FreeCount(&coin), 1);
    EXPECT_EQ(pool.SpawnedCount(&icon), 1);
}

TEST_F(ObjectPoolTest, DestroyedObjectsAreDroppedFromThePool) {
    SceneObject* a = pool.Spawn(&coin, {}, Quat(1, 0, 0, 0));
    pool.Spawn(&coin, {}, Quat(1, 0, 0, 0));  // stays out in the scene
    pool.Despawn(*a);
    world.DestroySceneObjects();  // the scene is replaced: pooled and spawned ones go
    EXPECT_EQ(pool.FreeCount(&coin), 0);
    EXPECT_EQ(pool.SpawnedCount(&coin), 0);
    SceneObject* fresh = pool.Spawn(&coin, {}, Quat(1, 0, 0, 0));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->IsDestroyed());
    // Two coins before the scene was replaced and this one after it: neither old coin may be
    // handed out.
    EXPECT_EQ(built, 3);

    pool.Despawn(*fresh);
    world.Destroy(*fresh);  // destroyed while waiting in the pool
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(pool.FreeCount(&coin), 0);
    EXPECT_NE(pool.Spawn(&coin, {}, Quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(built, 4);
}

TEST_F(ObjectPoolTest, ForeignObjectsAreDestroyedAndBadSpawnsRefused) {
    SceneObject& stranger = world.CreateObject("stranger");
    // Turns false once its object is destroyed, where the plain reference could no longer be used.
    const Ref<SceneObject> ref(stranger);
    pool.Despawn(stranger);
    world.Step(1.0f / 60.0f);
    EXPECT_FALSE(ref);
    EXPECT_TRUE(Log::Contains("not spawned by the pool"));

    EXPECT_EQ(pool.Spawn(nullptr, {}, Quat(1, 0, 0, 0)), nullptr);
    const CountingBlueprint empty{"nothing", built, true};
    EXPECT_EQ(pool.Spawn(&empty, {}, Quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(built, 0);
}

}  // namespace
