/*
 * Pairs a getter and a setter over a node pointer and hands them to the TweenManager of the world
 * the node's object lives in. Each node helper passes the node's address as the target key and its
 * object's handle as the liveness handle, so KillTweens finds the tween by address and the tween
 * ends quietly once the object is gone. The one-axis helpers share two templates in tween_detail
 * that reread the whole vector on each step and replace one component. No state is kept here: the
 * manager holds it, and the returned Tween is only a view for further configuration.
 */
#pragma once
// Typed tweens of nodes and plain values. Each tween is keyed by the thing it changes (the node
// or the component), so KillTweens(thing) stops exactly those, and it dies silently with the
// object that owns the value. Tweens of what is drawn (colours, interface values, cameras) are
// in engine/render/RenderTweens.h.
//
//   TweenMove(node, {0, 2, 0}, 0.5f).SetEase(Ease::OutBack);

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

namespace engine {

inline TweenManager& TweensOf(const SceneNode& node) {
    return TweenManager::Of(node.Object().GetWorld());
}
inline TweenManager& TweensOf(const Component& c) {
    return TweenManager::Of(c.GetWorld());
}

// Kills the tweens keyed by this node, object or component.
inline int KillTweens(const SceneNode& node, bool complete = false) {
    // Matching is by address: &node is the same pointer the helpers below pass as target. A tween
    // keyed by something else on the same object, such as a component, is left running.
    return TweensOf(node).KillTarget(&node, complete);
}
inline int KillTweens(const Component& c, bool complete = false) {
    // The key is the address of the Component part. With multiple inheritance a derived pointer
    // turned straight into void* can differ from it, so key component tweens with the Component
    // pointer.
    return TweensOf(c).KillTarget(&c, complete);
}

// ---- nodes

inline Tween TweenMove(SceneNode& node, const Vec3& end, float duration) {
    // The lambdas capture this pointer by value, which keeps them trivially copyable and within
    // the 24 bytes a getter or setter may take. They run on later steps, when only the handle
    // tells whether the object still exists.
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->Position(); }, [n](const Vec3& v) { n->SetPosition(v); },
        end, duration);
}
inline Tween TweenLocalMove(SceneNode& node, const Vec3& end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->LocalPosition(); },
        [n](const Vec3& v) { n->SetLocalPosition(v); }, end, duration);
}

namespace tween_detail {
// Axis indexes the Vec3, 0 to 2 for x to z. Since only that component is replaced, TweenMoveX and
// TweenMoveY can run on one node together, while TweenMove writes all three and would override
// them.
template <int Axis, bool Local>
Tween MoveAxis(SceneNode& node, float end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return (Local ? n->LocalPosition() : n->Position())[Axis]; },
        [n](float v) {
            // Must be read afresh on each step. With x tweened from 1 to 3, the linear halfway
            // step writes x = 2 and keeps whatever y and z are now; a vector captured at creation
            // would undo changes made to them since.
            Vec3 p = Local ? n->LocalPosition() : n->Position();
            p[Axis] = v;
            if (Local)
                n->SetLocalPosition(p);
            else
                n->SetPosition(p);
        },
        end, duration);
}
template <int Axis>
Tween ScaleAxis(SceneNode& node, float end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->LocalScale()[Axis]; },
        [n](float v) {
            // Reread for the same reason as in MoveAxis: scale tweens on the other two axes may
            // have written in the meantime.
            Vec3 s = n->LocalScale();
            s[Axis] = v;
            n->SetLocalScale(s);
        },
        end, duration);
}
}  // namespace tween_detail

inline Tween TweenMoveX(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<0, false>(n, end, d);
}
inline Tween TweenMoveY(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<1, false>(n, end, d);
}
inline Tween TweenMoveZ(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<2, false>(n, end, d);
}
inline Tween TweenLocalMoveX(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<0, true>(n, end, d);
}
inline Tween TweenLocalMoveY(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<1, true>(n, end, d);
}
inline Tween TweenLocalMoveZ(SceneNode& n, float end, float d) {
    return tween_detail::MoveAxis<2, true>(n, end, d);
}

// Euler targets in degrees; see RotateMode for the three ways of getting there.
inline Tween TweenRotate(SceneNode& node, const Vec3& endEuler, float duration,
                         RotateMode mode = RotateMode::Fast) {
    // The getter and setter trade in Quat although the target is in degrees. For a yaw going from
    // 350 to 10, Fast turns by +20, while FastBeyond360 goes back through 340 degrees.
    SceneNode* n = &node;
    return TweensOf(node).Rotate(
        n, n->Object().GetHandle(), [n] { return n->Rotation(); }, [n](const Quat& q) { n->SetRotation(q); },
        endEuler, duration, mode);
}
inline Tween TweenLocalRotate(SceneNode& node, const Vec3& endEuler, float duration,
                              RotateMode mode = RotateMode::Fast) {
    SceneNode* n = &node;
    return TweensOf(node).Rotate(
        n, n->Object().GetHandle(), [n] { return n->LocalRotation(); },
        [n](const Quat& q) { n->SetLocalRotation(q); }, endEuler, duration, mode);
}
inline Tween TweenRotateQuaternion(SceneNode& node, const Quat& end, float duration) {
    // The getter yields a Quat, so To picks the slerp kind and no Euler angles or RotateMode come
    // into it.
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->Rotation(); }, [n](const Quat& q) { n->SetRotation(q); },
        end, duration);
}
inline Tween TweenLocalRotateQuaternion(SceneNode& node, const Quat& end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->LocalRotation(); },
        [n](const Quat& q) { n->SetLocalRotation(q); }, end, duration);
}

inline Tween TweenScale(SceneNode& node, const Vec3& end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return n->LocalScale(); },
        [n](const Vec3& s) { n->SetLocalScale(s); }, end, duration);
}
inline Tween TweenScale(SceneNode& node, float end, float duration) {
    return TweenScale(node, Vec3(end), duration);
}
inline Tween TweenScaleX(SceneNode& n, float end, float d) {
    return tween_detail::ScaleAxis<0>(n, end, d);
}
inline Tween TweenScaleY(SceneNode& n, float end, float d) {
    return tween_detail::ScaleAxis<1>(n, end, d);
}
inline Tween TweenScaleZ(SceneNode& n, float end, float d) {
    return tween_detail::ScaleAxis<2>(n, end, d);
}

// ---- plain values

// A float reached through a getter and a setter; keyed by `target` for KillTarget.
template <class Get, class Set>
Tween TweenFloat(World& world, const void* target, Handle liveness, Get&& get, Set&& set, float end,
                 float duration) {
    // The value type is deduced from the getter, so it has to return a float: an int or double is
    // refused at compile time.
    return TweenManager::Of(world).To(target, liveness, std::forward<Get>(get), std::forward<Set>(set), end,
                                      duration);
}

}  // namespace engine
