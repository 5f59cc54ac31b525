#pragma once
// Typed tweens of the things the game animates. Each tween is keyed by the thing it changes
// (the node, the component, or the material), so KillTweens(thing) stops exactly those, and it
// dies silently with the object that owns the value.
//
//   TweenMove(node, {0, 2, 0}, 0.5f).SetEase(Ease::OutBack);
//   TweenFade(group, 0, 0.3f).SetUpdate(true);

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "engine/tween/Tween.h"

namespace engine {

inline TweenManager& TweensOf(const SceneNode& node) {
    return node.Object().GetWorld().Tweens();
}
inline TweenManager& TweensOf(const Component& c) {
    return c.GetWorld().Tweens();
}

// Kills the tweens keyed by this node, object or component.
inline int KillTweens(const SceneNode& node, bool complete = false) {
    return TweensOf(node).KillTarget(&node, complete);
}
inline int KillTweens(const Component& c, bool complete = false) {
    return TweensOf(c).KillTarget(&c, complete);
}
inline int KillTweens(const Material& m, World& world, bool complete = false) {
    return world.Tweens().KillTarget(&m, complete);
}

// ---- nodes

inline Tween TweenMove(SceneNode& node, const Vec3& end, float duration) {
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
template <int Axis, bool Local>
Tween MoveAxis(SceneNode& node, float end, float duration) {
    SceneNode* n = &node;
    return TweensOf(node).To(
        n, n->Object().GetHandle(), [n] { return (Local ? n->LocalPosition() : n->Position())[Axis]; },
        [n](float v) {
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

// ---- colours and alphas

// A material has no owner of its own: pass the handle of whatever keeps it alive (its renderer
// or graphic) so the tween dies with it.
inline Tween TweenColor(Material& material, World& world, Handle owner, const Color& end, float duration) {
    Material* m = &material;
    return world.Tweens().To(
        m, owner, [m] { return m->GetColor(); }, [m](const Color& c) { m->SetColor(c); }, end, duration);
}
inline Tween TweenFade(Material& material, World& world, Handle owner, float end, float duration) {
    Material* m = &material;
    return world.Tweens().To(
        m, owner, [m] { return m->GetColor().a; },
        [m](float a) {
            Color c = m->GetColor();
            c.a = a;
            m->SetColor(c);
        },
        end, duration);
}

namespace tween_detail {
// Anything with a public `Color color` member: images, text labels, sprite renderers.
template <class T>
Tween ColorMember(T& target, const Color& end, float duration) {
    T* t = &target;
    return TweensOf(target).To(
        t, t->GetHandle(), [t] { return t->color; }, [t](const Color& c) { t->color = c; }, end, duration);
}
template <class T>
Tween AlphaMember(T& target, float end, float duration) {
    T* t = &target;
    return TweensOf(target).To(
        t, t->GetHandle(), [t] { return t->color.a; }, [t](float a) { t->color.a = a; }, end, duration);
}
}  // namespace tween_detail

inline Tween TweenColor(Graphic& g, const Color& end, float d) {
    return tween_detail::ColorMember(g, end, d);
}
inline Tween TweenFade(Graphic& g, float end, float d) {
    return tween_detail::AlphaMember(g, end, d);
}
inline Tween TweenColor(SpriteRenderer& s, const Color& end, float d) {
    return tween_detail::ColorMember(s, end, d);
}
inline Tween TweenFade(SpriteRenderer& s, float end, float d) {
    return tween_detail::AlphaMember(s, end, d);
}

inline Tween TweenFade(CanvasGroup& group, float end, float duration) {
    CanvasGroup* g = &group;
    return TweensOf(group).To(
        g, g->GetHandle(), [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, end, duration);
}

// ---- interface values

inline Tween TweenFillAmount(Image& image, float end, float duration) {
    Image* i = &image;
    return TweensOf(image).To(
        i, i->GetHandle(), [i] { return i->FillAmount(); }, [i](float v) { i->SetFillAmount(v); }, end,
        duration);
}
inline Tween TweenValue(Slider& slider, float end, float duration) {
    Slider* s = &slider;
    return TweensOf(slider).To(
        s, s->GetHandle(), [s] { return s->Value(); }, [s](float v) { s->SetValue(v); }, end, duration);
}
inline Tween TweenAnchorPos(RectNode& rect, const Vec2& end, float duration) {
    RectNode* r = &rect;
    return TweensOf(rect).To(
        r, r->GetHandle(), [r] { return r->AnchoredPosition(); },
        [r](const Vec2& p) { r->SetAnchoredPosition(p); }, end, duration);
}

// ---- cameras and animators

inline Tween TweenFieldOfView(Camera& camera, float end, float duration) {
    Camera* c = &camera;
    return TweensOf(camera).To(
        c, c->GetHandle(), [c] { return c->FieldOfView(); }, [c](float v) { c->SetFieldOfView(v); }, end,
        duration);
}
inline Tween TweenSpeed(Animator& animator, float end, float duration) {
    Animator* a = &animator;
    return TweensOf(animator).To(
        a, a->GetHandle(), [a] { return a->speed; }, [a](float v) { a->speed = v; }, end, duration);
}

// ---- plain values

// A float reached through a getter and a setter; keyed by `target` for KillTarget.
template <class Get, class Set>
Tween TweenFloat(World& world, const void* target, Handle liveness, Get&& get, Set&& set, float end,
                 float duration) {
    return world.Tweens().To(target, liveness, std::forward<Get>(get), std::forward<Set>(set), end, duration);
}

}  // namespace engine
