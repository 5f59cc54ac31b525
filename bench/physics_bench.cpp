// What does one physics step cost with 200 dynamic boxes on a floor: while they fall and
// tumble, once they have come to rest and sleep, and heaped so densely that they lean on each
// other and stay awake? Also with 100 static triggers (pickups) among them. The baseline is the
// same world built on Bullet directly: the same shapes, poses, masses, sleep thresholds and
// fixed step, without our layer around it.

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/Bench.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr float kDt = 0.02f;
constexpr int kBoxes = 200;
constexpr int kFallSteps = 100;  // the falling phase that is measured, then the scene restarts
const Vec3 kBoxSize(0.8f, 0.6f, 1.0f);
const Vec3 kFloorSize(60, 1, 60);
const Vec3 kFloorPosition(0, -0.5f, 0);

struct Pose {
    Vec3 position;
    Vec3 euler;
};

Pose BoxPose(int i, bool heaped) {
    const float f = static_cast<float>(i);
    Pose p;
    if (heaped)  // two layers, 1.2 m apart: the boxes land on and against each other
        p.position = Vec3(static_cast<float>(i % 10) * 1.2f - 6,
                          1 + static_cast<float>(i / 100) * 1.5f + std::fmod(f * 0.37f, 1.0f),
                          static_cast<float>((i / 10) % 10) * 1.2f - 6);
    else  // one layer, 1.5 m apart: each box lands on its own
        p.position = Vec3(static_cast<float>(i % 20) * 1.5f - 15, 0.8f + std::fmod(f * 0.37f, 1.5f),
                          static_cast<float>(i / 20) * 1.5f - 7.5f);
    p.euler = Vec3(f * 13, f * 29, f * 7);
    return p;
}

struct Scene {
    World world;
    PhysicsWorld& physics = world.System<PhysicsWorld>();
    std::vector<RigidBody*> bodies;

    Scene(int triggers, bool heaped) {
        world.GetClock().fixedDeltaTime = kDt;
        SceneObject& floor = world.CreateObject("Floor");
        floor.Node().SetPosition(kFloorPosition);
        floor.AddComponent<BoxCollider>().SetSize(kFloorSize);
        for (int i = 0; i < kBoxes; ++i) {
            SceneObject& o = world.CreateObject("Box");
            const Pose p = BoxPose(i, heaped);
            o.Node().SetPosition(p.position);
            o.Node().SetEulerAngles(p.euler);
            o.AddComponent<BoxCollider>().SetSize(kBoxSize);
            bodies.push_back(&o.AddComponent<RigidBody>());
        }
        for (int i = 0; i < triggers; ++i) {
            SceneObject& o = world.CreateObject("Pickup");
            o.Node().SetPosition(Vec3(static_cast<float>(i % 20) * 1.5f - 14.25f, 0.5f,
                                      static_cast<float>(i / 20) * 1.5f - 6.75f));
            auto& c = o.AddComponent<SphereCollider>();
            c.SetRadius(0.3f);
            c.SetTrigger(true);
        }
        physics.SyncTransforms();
    }
    void Step() { physics.FixedStep(kDt); }
    int Awake() const {
        int n = 0;
        for (const RigidBody* b : bodies)
            n += b->IsSleeping() ? 0 : 1;
        return n;
    }
};

// The same world on Bullet alone, set up as the physics layer sets up its objects.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape floorShape{btVector3(kFloorSize.x, kFloorSize.y, kFloorSize.z) * 0.5f};
    btBoxShape boxShape{btVector3(kBoxSize.x, kBoxSize.y, kBoxSize.z) * 0.5f};
    btCollisionObject floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    explicit RawScene(bool heaped) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        floorShape.setMargin(0.04f);
        boxShape.setMargin(0.04f);
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                            btVector3(kFloorPosition.x, kFloorPosition.y, kFloorPosition.z)));
        floor.setActivationState(ISLAND_SLEEPING);
        world.addCollisionObject(&floor, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kBoxes; ++i) {
            const Pose p = BoxPose(i, heaped);
            const Quat q = EulerToQuat(p.euler);
            const btTransform t(btQuaternion(q.x, q.y, q.z, q.w),
                                btVector3(p.position.x, p.position.y, p.position.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(1, motions.back().get(), &boxShape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setSleepingThresholds(0.1f, 0.1f);
            world.addRigidBody(bodies.back().get(), btBroadphaseProxy::AllFilter,
                               btBroadphaseProxy::AllFilter);
        }
    }
    ~RawScene() {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeCollisionObject(&floor);
    }
    void Step() { world.stepSimulation(kDt, 1, kDt); }
    int Awake() const {
        int n = 0;
        for (const auto& b : bodies)
            n += b->isActive() ? 1 : 0;
        return n;
    }
};

// Every round plays the same steps of the fall: a fresh scene every kFallSteps.
template <class S, class... Args>
void Falling(benchmark::State& state, Args... args) {
    auto scene = std::make_unique<S>(args...);
    int steps = 0;
    for (auto _ : state) {
        if (steps == kFallSteps) {
            state.PauseTiming();
            scene.reset();
            scene = std::make_unique<S>(args...);
            steps = 0;
            state.ResumeTiming();
        }
        scene->Step();
        ++steps;
    }
    bench::PerUnit(state, 1);
}

template <class S>
void Settled(benchmark::State& state, S& scene) {
    for (int i = 0; i < 1500 && scene.Awake() > 0; ++i)
        scene.Step();
    for (auto _ : state)
        scene.Step();
    state.counters["awake"] = scene.Awake();
    bench::PerUnit(state, 1);
}

template <class S>
void Heaped(benchmark::State& state, S& scene) {
    for (int i = 0; i < 500; ++i)
        scene.Step();
    for (auto _ : state)
        scene.Step();
    state.counters["awake"] = scene.Awake();
    bench::PerUnit(state, 1);
}

void BM_PhysicsFalling(benchmark::State& state) {
    Falling<Scene>(state, static_cast<int>(state.range(0)), false);
}
void BM_RawBulletFalling(benchmark::State& state) {
    Falling<RawScene>(state, false);
}
void BM_PhysicsSettled(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)), false);
    Settled(state, scene);
}
void BM_RawBulletSettled(benchmark::State& state) {
    RawScene scene(false);
    Settled(state, scene);
}
void BM_PhysicsHeaped(benchmark::State& state) {
    Scene scene(0, true);
    Heaped(state, scene);
}
void BM_RawBulletHeaped(benchmark::State& state) {
    RawScene scene(true);
    Heaped(state, scene);
}

}  // namespace

BENCHMARK(BM_PhysicsFalling)->Arg(0)->Arg(100);
BENCHMARK(BM_RawBulletFalling);
BENCHMARK(BM_PhysicsSettled)->Arg(0)->Arg(100);
BENCHMARK(BM_RawBulletSettled);
BENCHMARK(BM_PhysicsHeaped);
BENCHMARK(BM_RawBulletHeaped);
