/*
 * Stores a pose relative to the parent and works out the world pose by climbing the parent chain,
 * remembering each part behind a bit in worldValid_. World-space setters convert through the
 * parent into the local pose, then call Touched(), which clears those bits here and in the whole
 * subtree and tells the watchers. A remembered part is therefore valid only as long as nothing
 * above it has moved, and code that writes the local fields directly must call Touched()
 * afterwards.
 */
#include "engine/core/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

SceneNode* SceneNode::Child(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

// With duplicate names the first in child order wins.
SceneNode* SceneNode::FindChild(std::string_view name) const {
    for (SceneNode* c : children_)
        if (c->Object().Name() == name) return c;
    return nullptr;
}

// A node without a parent gives 0, the same as a first child.
int SceneNode::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

SceneNode& SceneNode::Root() {
    SceneNode* n = this;
    while (n->parent_)
        n = n->parent_;
    return *n;
}

bool SceneNode::IsChildOf(const SceneNode& ancestor) const {
    for (const SceneNode* n = this; n; n = n->parent_)
        if (n == &ancestor) return true;
    return false;
}

// Keeps the order of the remaining children, which SiblingIndex and Child depend on.
void SceneNode::RemoveChild(SceneNode* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void SceneNode::TouchChildren() {
    for (SceneNode* c : children_)
        c->Touched();
}

// The link is read after the call, so a watcher must not remove itself inside PoseChanged: its
// link would be null by then and the watchers behind it would not be told.
void SceneNode::TellWatchers() const {
    for (PoseWatcher* w = watchers_; w; w = w->nextWatcher_)
        w->PoseChanged();
}

// The list runs through the watchers themselves, newest first. With a single link per watcher,
// being on two nodes would join their lists.
void SceneNode::AddWatcher(PoseWatcher& w) {
    w.nextWatcher_ = watchers_;
    watchers_ = &w;
}

// Walks the links rather than the watchers, so the head needs no special case. A watcher that is
// not in the list is ignored.
void SceneNode::RemoveWatcher(PoseWatcher& w) {
    for (PoseWatcher** p = &watchers_; *p; p = &(*p)->nextWatcher_)
        if (*p == &w) {
            *p = w.nextWatcher_;
            w.nextWatcher_ = nullptr;
            return;
        }
}

void SceneNode::ForgetWorldPose() {
    worldValid_ = 0;
    for (SceneNode* c : children_)
        c->ForgetWorldPose();
}

void SceneNode::SetParent(SceneNode* parent, bool worldPoseStays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    if (parent && parent->Object().IsDying()) {
        Log::Warning("\"" + owner_->Name() + "\" not moved under \"" + parent->Object().Name() +
                     "\", which is being destroyed");
        return;
    }
    // Read before the parent changes, because all three are worked out through parent_.
    const Vec3 pos = Position();
    const Quat rot = Rotation();
    const Vec3 scale = LossyScale();
    if (parent_) parent_->RemoveChild(this);
    parent_ = parent;
    ++hierarchyChanges_;
    SceneObject::ActivationChanged();
    if (parent_) parent_->children_.push_back(this);
    // The scale is divided by the new parent's: world scale 2 under a parent of scale 4 becomes
    // local 0.5. On an axis where the parent's scale is zero the world scale is taken as it is.
    if (worldPoseStays) {
        SetPositionAndRotation(pos, rot);
        const Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
        localScale_ = Vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                           ps.z != 0 ? scale.z / ps.z : scale.z);
    }
    // Needed even after SetPositionAndRotation, since the scale was written after its Touched();
    // with the local pose kept, this is the first notice that the world pose changed.
    Touched();
    owner_->GetWorld().RefreshActivation(*owner_);
}

void SceneNode::SetLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    Touched();
}
void SceneNode::SetLocalScale(const Vec3& s) {
    localScale_ = s;
    Touched();
}
// Derived from the quaternion, so angles may differ from those set: -30 reads back as about 330.
Vec3 SceneNode::LocalEulerAngles() const {
    return QuatToEuler(localRotation_);
}
void SceneNode::SetLocalEulerAngles(const Vec3& degrees) {
    SetLocalRotation(EulerToQuat(degrees));
}

// A point is scaled, then rotated, then moved, then handed to the parent's matrix: with scale 2
// and position x = 5, a local x of 1 lands at 7. The climb stops at the first ancestor whose
// matrix is known.
Mat4 SceneNode::LocalToWorld() const {
    if (!(worldValid_ & kMatrixKnown)) {
        const Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
                           glm::scale(Mat4(1), localScale_);
        localToWorld_ = parent_ ? parent_->LocalToWorld() * local : local;
        worldValid_ |= kMatrixKnown;
    }
    return localToWorld_;
}
Mat4 SceneNode::WorldToLocal() const {
    return glm::inverse(LocalToWorld());
}

Vec3 SceneNode::Position() const {
    if (!parent_) return localPosition_;
    return parent_->TransformPoint(localPosition_);
}
void SceneNode::SetPosition(const Vec3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touched();
}
Quat SceneNode::Rotation() const {
    if (!parent_) return localRotation_;
    if (!(worldValid_ & kRotationKnown)) {
        worldRotation_ = parent_->Rotation() * localRotation_;
        worldValid_ |= kRotationKnown;
    }
    return worldRotation_;
}
// World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
// keeps rounding from building up over repeated turns.
void SceneNode::SetRotation(const Quat& q) {
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
    Touched();
}
Vec3 SceneNode::EulerAngles() const {
    return QuatToEuler(Rotation());
}
void SceneNode::SetEulerAngles(const Vec3& degrees) {
    SetRotation(EulerToQuat(degrees));
}
// Multiplies axis by axis and ignores rotation, so below a rotated parent with uneven scale it
// only approximates what the matrix does.
Vec3 SceneNode::LossyScale() const {
    if (!parent_) return localScale_;
    if (!(worldValid_ & kScaleKnown)) {
        worldScale_ = parent_->LossyScale() * localScale_;
        worldValid_ |= kScaleKnown;
    }
    return worldScale_;
}
// Sets both parts before a single Touched(), so the subtree is walked and watchers are told once
// instead of twice.
void SceneNode::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
    Touched();
}

Vec3 SceneNode::Forward() const {
    return Rotation() * Vec3(0, 0, 1);
}
Vec3 SceneNode::Up() const {
    return Rotation() * Vec3(0, 1, 0);
}
Vec3 SceneNode::Right() const {
    return Rotation() * Vec3(1, 0, 0);
}

// A target at the node's own position gives no direction, so the rotation stays.
void SceneNode::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
    const Vec3 dir = worldTarget - Position();
    if (glm::length(dir) < 1e-6f) return;
    SetRotation(LookRotation(dir, worldUp));
}

// A delta on the right turns about the node's own axes; on the left it turns about the world's.
void SceneNode::Rotate(const Vec3& eulerDegrees, Space space) {
    const Quat delta = EulerToQuat(eulerDegrees);
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * delta);
    else
        SetRotation(delta * Rotation());
}

void SceneNode::Rotate(const Vec3& axis, float degrees, Space space) {
    if (glm::length(axis) < 1e-6f) return;
    const Quat delta = glm::angleAxis(degrees * kDegToRad, glm::normalize(axis));
    if (space == Space::Self)
        SetLocalRotation(localRotation_ * delta);
    else
        SetRotation(delta * Rotation());
}

// The delta is rotated but not scaled for Space::Self, so its length is in world units either way.
void SceneNode::Translate(const Vec3& delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

Vec3 SceneNode::TransformPoint(const Vec3& local) const {
    return Vec3(LocalToWorld() * Vec4(local, 1));
}
Vec3 SceneNode::InverseTransformPoint(const Vec3& world) const {
    if (!(worldValid_ & kInverseKnown)) {
        const Mat4 m = LocalToWorld();
        // The verdict is remembered along with the inverse, and kInverseKnown is set either way. A
        // very small scale fails too: 0.00001 on all axes gives a determinant of 1e-15.
        invertible_ = std::abs(glm::determinant(m)) > 1e-12f;
        if (invertible_) worldToLocal_ = glm::inverse(m);
        worldValid_ |= kInverseKnown;
    }
    if (invertible_) return Vec3(worldToLocal_ * Vec4(world, 1));
    // A node scaled to zero on some axis (a pop-in tween starting at 0) has no inverse: undo
    // position and rotation, and divide by the scale only where it is not zero.
    const Vec3 scale = LossyScale();
    // Unrotated with scale (2, 0, 1), an offset of (4, 3, 5) becomes (2, 0, 5).
    Vec3 local = glm::inverse(Rotation()) * (world - Position());
    for (int axis = 0; axis < 3; ++axis)
        local[axis] = scale[axis] != 0 ? local[axis] / scale[axis] : 0.0f;
    return local;
}
// Applies rotation alone, so position and scale have no effect and the length is kept.
Vec3 SceneNode::TransformDirection(const Vec3& local) const {
    return Rotation() * local;
}
Vec3 SceneNode::InverseTransformDirection(const Vec3& world) const {
    return glm::inverse(Rotation()) * world;
}

}  // namespace engine
