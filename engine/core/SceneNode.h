#pragma once
// The transform of a scene object: parent, ordered children, local pose and the world pose
// derived from it.

#include <string_view>
#include <vector>

#include "engine/core/Types.h"

namespace engine {

class SceneObject;

// Told of every pose change of the node it watches, its own or one above it, so that a system
// mirroring poses visits only what moved. A watcher must stop watching before it goes.
class PoseWatcher {
  public:
    virtual void PoseChanged() = 0;

  protected:
    PoseWatcher() = default;
    PoseWatcher(const PoseWatcher&) = delete;
    PoseWatcher& operator=(const PoseWatcher&) = delete;
    ~PoseWatcher() = default;

  private:
    friend class SceneNode;
    PoseWatcher* nextWatcher_ = nullptr;
};

class SceneNode {
  public:
    explicit SceneNode(SceneObject& owner) : owner_(&owner) {}
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    SceneObject& Object() const { return *owner_; }

    SceneNode* Parent() const { return parent_; }
    const std::vector<SceneNode*>& Children() const { return children_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    SceneNode* Child(int index) const;
    SceneNode* FindChild(std::string_view name) const;  // direct children, by object name
    int SiblingIndex() const;
    SceneNode& Root();
    bool IsChildOf(const SceneNode& ancestor) const;  // true for itself too

    // Keeps the world pose by default; with worldPoseStays false the local pose is kept.
    void SetParent(SceneNode* parent, bool worldPoseStays = true);
    void Detach() { SetParent(nullptr, true); }

    Vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p) {
        localPosition_ = p;
        Touched();
    }
    Quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q);
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s);
    Vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const Vec3& degrees);

    Vec3 Position() const;
    void SetPosition(const Vec3& p);
    Quat Rotation() const;
    void SetRotation(const Quat& q);
    Vec3 EulerAngles() const;
    void SetEulerAngles(const Vec3& degrees);
    Vec3 LossyScale() const;
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 Forward() const;
    Vec3 Up() const;
    Vec3 Right() const;

    void LookAt(const Vec3& worldTarget, const Vec3& worldUp = Vec3(0, 1, 0));
    void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    void Rotate(const Vec3& axis, float degrees, Space space = Space::Self);
    void Translate(const Vec3& delta, Space space = Space::Self);

    Mat4 LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const;
    Vec3 InverseTransformDirection(const Vec3& world) const;

    // Bumped on every pose change of this node; systems that mirror poses compare it.
    uint64_t PoseVersion() const { return poseVersion_; }
    // Counts every change of any node's parent (objects made or destroyed change the
    // components stamp, SceneObject::LastComponentsStamp, instead).
    static uint64_t HierarchyChanges() { return hierarchyChanges_; }

    // A watcher watches one node at a time.
    void AddWatcher(PoseWatcher& w);
    void RemoveWatcher(PoseWatcher& w);

  private:
    friend class SceneObject;
    friend class World;
    void RemoveChild(SceneNode* child);
    void Touched() {
        ++poseVersion_;
        worldValid_ = 0;
        if (watchers_) TellWatchers();
        if (!children_.empty()) TouchChildren();
    }
    void TouchChildren();
    void TellWatchers() const;
    // Forgets the world pose worked out here and below, without counting a pose change.
    void ForgetWorldPose();

    // What moving a node touches comes first, within the first cache line of the object's slot:
    // the version, the local pose, the parent and whether there are children.
    uint64_t poseVersion_ = 0;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    SceneNode* parent_ = nullptr;
    std::vector<SceneNode*> children_;
    Vec3 localScale_{1, 1, 1};
    SceneObject* owner_;
    PoseWatcher* watchers_ = nullptr;
    // The world pose, worked out when first asked after a change of this node or one above it,
    // each part by the same arithmetic as without the store, so a result does not depend on
    // whether it was remembered.
    enum : uint8_t { kMatrixKnown = 1, kRotationKnown = 2, kScaleKnown = 4, kInverseKnown = 8 };
    mutable uint8_t worldValid_ = 0;
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1, 1, 1};
    mutable Mat4 localToWorld_{1};
    mutable Mat4 worldToLocal_{1};  // known only where the matrix has an inverse
    mutable bool invertible_ = false;
    inline static uint64_t hierarchyChanges_ = 0;
};

}  // namespace engine
