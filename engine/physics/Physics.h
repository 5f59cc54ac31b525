#pragma once
// Rigid-body physics on Bullet: bodies, colliders, layers, queries, trigger and collision
// callbacks. The physics world is a world system: `world.System<PhysicsWorld>()`.
//
// Who moves what:
//  * a collider with no RigidBody on its object or above it is static and follows its node;
//  * a kinematic body follows its node (moving the node sweeps the body: it pushes what it
//    meets); MovePosition / MoveRotation set the next step's target instead;
//  * a dynamic body drives its node: after each step its pose is written to the node, even
//    under a moving parent. Setting the node's pose yourself teleports the body (velocity kept).
//  * colliders on the body's object and on its descendants (down to the next body) form the
//    body's shape; its centre of mass is their volume-weighted centre.
//
// Each collider is filtered by its own object's layer, in collisions and triggers as in ray
// casts and overlaps, also when it is a part of a body on another layer.
// A collider whose scale, size, radius, height or center is not a finite number, or reaches
// beyond 1e6 m, stays out of the physics world (one warning naming the field) until fixed.
//
// Contact callbacks are found after each step and then handed out (trigger exits, trigger
// enters, collision enters, each in a fixed order), to every behaviour on the collider's object
// and, if different, on its body's object. Behaviours receive them even while disabled (so a
// callback can enable its behaviour); an inactive object receives nothing.
// A collider disabled or deactivated leaves Bullet at once (a destroyed one when destruction
// happens, at the frame's end). Callbacks still waiting for a collider that was removed, or
// whose object is marked for destruction, are dropped; the one being handed out still reaches
// both sides. A removed collider gets no exit callback.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"

namespace engine {

class Collider;
class RigidBody;
class PhysicsWorld;
class FieldVisitor;

namespace physics_detail {
struct Impl;
struct ColliderSlot;
struct BodySlot;
struct JointSlot;

// What a collider's Bullet shape is built from (before the node's scale).
struct ShapeDesc {
    enum Kind { Box, Sphere, Capsule } kind = Box;
    Vec3 center{0};
    Vec3 size{1};
    float radius = 0.5f;
    float height = 2;
    int direction = 1;
    bool operator==(const ShapeDesc&) const = default;
};
}  // namespace physics_detail

constexpr uint32_t kAllLayers = 0xffffffffu;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

enum class ForceMode {
    Force,           // newtons, over the step; depends on mass
    Acceleration,    // metres per second squared, over the step; ignores mass
    Impulse,         // newton seconds, at once; depends on mass
    VelocityChange,  // metres per second, at once; ignores mass
};

enum class TriggerInteraction { Ignore, Collide };

// RigidBody::Constraints bits (the values scene data stores).
namespace RigidBodyConstraints {
constexpr uint32_t None = 0;
constexpr uint32_t FreezePositionX = 1u << 1;
constexpr uint32_t FreezePositionY = 1u << 2;
constexpr uint32_t FreezePositionZ = 1u << 3;
constexpr uint32_t FreezeRotationX = 1u << 4;
constexpr uint32_t FreezeRotationY = 1u << 5;
constexpr uint32_t FreezeRotationZ = 1u << 6;
constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidBodyConstraints

struct ContactPoint {
    Vec3 point{0};         // on the other collider's surface
    Vec3 normal{0};        // unit, pointing towards the collider that receives the callback
    float separation = 0;  // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives, seen from the receiving side.
struct Collision {
    Collider* collider = nullptr;  // the other collider
    RigidBody* body = nullptr;     // the other collider's body; null when it is static
    // The other side's velocity minus this side's, as they met (before the step resolved it).
    Vec3 relativeVelocity{0};
    std::vector<ContactPoint> contacts;

    SceneObject& Object() const;  // the other collider's object
};

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    RigidBody* body = nullptr;  // the collider's body; null when it is static
};

class Collider : public Component {
  public:
    ~Collider() override;

    bool IsTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    // Offset of the shape in the node's space (scaled with the node).
    Vec3 Center() const { return center_; }
    void SetCenter(const Vec3& center);

    // The body this collider belongs to; null when static (or not in the physics world).
    RigidBody* AttachedBody() const;
    // World-space bounding box of the shape as Bullet has it; false when not in the world.
    bool GetBounds(Vec3& min, Vec3& max) const;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

  protected:
    Collider() = default;
    // Call after changing a shape parameter.
    void ShapeChanged();

  private:
    friend struct physics_detail::Impl;
    virtual physics_detail::ShapeDesc Describe() const = 0;

    bool isTrigger_ = false;
    Vec3 center_{0};
    PhysicsWorld* physics_ = nullptr;
    physics_detail::ColliderSlot* slot_ = nullptr;
};

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider, "BoxCollider")
  public:
    Vec3 Size() const { return size_; }
    void SetSize(const Vec3& size);
    void Fields(FieldVisitor& v) override;

  private:
    physics_detail::ShapeDesc Describe() const override;
    Vec3 size_{1};
};

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider, "SphereCollider")
  public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    void Fields(FieldVisitor& v) override;

  private:
    physics_detail::ShapeDesc Describe() const override;
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
    ENGINE_COMPONENT(CapsuleCollider, "CapsuleCollider")
  public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    // Full height, caps included; below 2 * radius the capsule is a sphere.
    float Height() const { return height_; }
    void SetHeight(float height);
    // Axis of the capsule in the node's space: 0 x, 1 y, 2 z.
    int Direction() const { return direction_; }
    void SetDirection(int axis);
    void Fields(FieldVisitor& v) override;

  private:
    physics_detail::ShapeDesc Describe() const override;
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

class RigidBody : public Component {
    ENGINE_COMPONENT(RigidBody, "RigidBody")
  public:
    RigidBody() = default;
    ~RigidBody() override;

    float Mass() const { return mass_; }
    void SetMass(float mass);
    bool IsKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    // Off: the body's colliders take part in no collision and no trigger (ray casts still hit).
    bool DetectCollisions() const { return detectCollisions_; }
    void SetDetectCollisions(bool detect);
    // Each step velocity is divided by (1 + dt * drag).
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    // RigidBodyConstraints bits; axes are world axes.
    uint32_t Constraints() const { return constraints_; }
    void SetConstraints(uint32_t constraints);

    // Centre-of-mass velocity, metres per second. A kinematic body reports the velocity its
    // node's motion gave it in the last step; setting it has no effect.
    Vec3 Velocity() const;
    void SetVelocity(const Vec3& velocity);
    // Radians per second.
    Vec3 AngularVelocity() const;
    void SetAngularVelocity(const Vec3& velocity);

    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 WorldCenterOfMass() const;

    // Forces act on dynamic bodies only and wake them.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `position`, at full `force` there, falling off linearly to zero
    // at `radius` (measured to the centre of mass). The push comes from `upwardsModifier` below
    // the explosion, so bodies are lifted as well as thrown.
    void AddExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    // Kinematic: the pose to sweep to during the next step. Dynamic: a teleport.
    void MovePosition(const Vec3& position);
    void MoveRotation(const Quat& rotation);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend struct physics_detail::Impl;
    void SettingsChanged();

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    bool detectCollisions_ = true;
    uint32_t constraints_ = RigidBodyConstraints::None;
    // Velocities set while the body is not in the physics world; applied when it enters.
    Vec3 pendingVelocity_{0};
    Vec3 pendingAngularVelocity_{0};
    PhysicsWorld* physics_ = nullptr;
    physics_detail::BodySlot* slot_ = nullptr;
};

// Joins this object's body to another at an anchor, as a ball joint whose swing about `axis`
// (in this node's space) and twist around it are limited. The joint is made from the two
// bodies' poses when both are in the physics world (and made again after either leaves and
// comes back, or changes shape), so it holds them as they stood then.
class Joint : public Component {
    ENGINE_COMPONENT(Joint, "Joint")
  public:
    Ref<RigidBody> connectedBody;
    Vec3 anchor{0};         // in this node's local space
    Vec3 axis{0, 1, 0};     // in this node's local space
    float swingLimit = 45;  // degrees, each way
    float twistLimit = 20;  // degrees, each way

    ~Joint() override;
    void Fields(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    // Whether Bullet holds the bodies together now.
    bool IsConnected() const;

  private:
    friend struct physics_detail::Impl;
    PhysicsWorld* physics_ = nullptr;
    physics_detail::JointSlot* slot_ = nullptr;
};

class PhysicsWorld : public WorldSystem {
  public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The physics of World::Current().
    static PhysicsWorld& Current();
    World& GetWorld() const { return *world_; }

    Vec3 Gravity() const;
    void SetGravity(const Vec3& gravity);
    // The world clock's fixed step, read live each step.
    float FixedDeltaTime() const;
    void SetFixedDeltaTime(float dt);

    // Layers 0..31; every pair collides until told otherwise.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    // `direction` need not be unit. A ray starting inside a collider does not hit it.
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                 uint32_t layerMask = kAllLayers, TriggerInteraction triggers = TriggerInteraction::Ignore);
    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                 uint32_t layerMask = kAllLayers, TriggerInteraction triggers = TriggerInteraction::Ignore);
    // Every collider the ray crosses, nearest first.
    std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                       float maxDistance = kInfinity, uint32_t layerMask = kAllLayers,
                                       TriggerInteraction triggers = TriggerInteraction::Ignore);
    // Colliders touching or inside the sphere, in the order they entered the physics world.
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, uint32_t layerMask = kAllLayers,
                                         TriggerInteraction triggers = TriggerInteraction::Ignore);

    // Brings Bullet up to date with the scene: new and changed colliders and bodies, moved
    // nodes. Steps and queries do this themselves.
    void SyncTransforms();

    int BodyCount() const;      // bodies in the physics world
    int ColliderCount() const;  // enabled colliders

    void FixedStep(float dt) override;

  private:
    friend class Collider;
    friend class RigidBody;
    friend class Joint;
    World* world_;
    std::unique_ptr<physics_detail::Impl> impl_;
};

}  // namespace engine
