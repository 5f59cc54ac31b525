#pragma once
// Typed tweens of what is drawn: colours and alphas, interface values, cameras and animators.
// Keyed like the node tweens (engine/tween/Shortcuts.h): by the component, or the material.
//
//   TweenFade(group, 0, 0.3f).SetUpdate(true);

#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "engine/tween/Shortcuts.h"

namespace engine {

// A material has no owner of its own: KillTweens needs the world it was tweened in.
inline int KillTweens(const Material& m, World& world, bool complete = false) {
    return TweenManager::Of(world).KillTarget(&m, complete);
}

// ---- colours and alphas

// A material has no owner of its own: pass the handle of whatever keeps it alive (its renderer
// or graphic) so the tween dies with it.
inline Tween TweenColor(Material& material, World& world, Handle owner, const Color& end, float duration) {
    Material* m = &material;
    return TweenManager::Of(world).To(
        m, owner, [m] { return m->GetColor(); }, [m](const Color& c) { m->SetColor(c); }, end, duration);
}
inline Tween TweenFade(Material& material, World& world, Handle owner, float end, float duration) {
    Material* m = &material;
    return TweenManager::Of(world).To(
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
// Plain fields: written in place.
template <class T>
Tween ColorMember(T& target, const Color& end, float duration) {
    return TweensOf(target).To(&target, target.GetHandle(), &target.color, end, duration);
}
template <class T>
Tween AlphaMember(T& target, float end, float duration) {
    return TweensOf(target).To(&target, target.GetHandle(), &target.color.a, end, duration);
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
    return TweensOf(group).To(&group, group.GetHandle(), &group.alpha, end, duration);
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

}  // namespace engine
