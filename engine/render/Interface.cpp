/*
 * Works out where interface elements sit, how visible and interactive they are, and how sliders
 * and buttons react. A root canvas is fitted to the screen first; each RectNode then derives its
 * size from its parent's size and its own anchors, up the chain. Sync turns a change of anchor
 * reference into a move of the node, and a slider shows its value just by writing its fill's
 * anchors. Canvases, rects and graphics are listed with the world's InterfaceSystem while enabled.
 * Group queries and the root canvas search walk the parents on every call, with nothing cached.
 */
#include "engine/render/Interface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/InterfaceSystem.h"
#include "engine/services/Platform.h"

namespace engine {

namespace {
// Visits the object itself first, then its ancestors up to the root, with no early exit.
template <class F>
void ForEachUp(const SceneObject& object, F&& f) {
    for (const SceneNode* n = &object.Node(); n; n = n->Parent())
        f(n->Object());
}
}  // namespace

// ---- Canvas ----

void Canvas::Fields(FieldVisitor& v) {
    v("renderMode", renderMode);
    v("sortingOrder", sortingOrder);
    v("scaleMode", scaleMode);
    v("referenceResolution", referenceResolution);
    v("matchWidthOrHeight", matchWidthOrHeight);
    if (!v.IsReading()) return;
    // Written as negated ranges so that NaN, which fails every comparison, is rejected too.
    if (!(referenceResolution.x >= 1 && referenceResolution.y >= 1 && referenceResolution.x <= 16384 &&
          referenceResolution.y <= 16384))
        v.Fail("referenceResolution must be 1..16384 pixels each way");
    else if (!(matchWidthOrHeight >= 0 && matchWidthOrHeight <= 1))
        v.Fail("matchWidthOrHeight must lie in 0..1");
}

// With a 1080x1920 reference on a 2160x1920 screen the ratios are 2 and 1: Expand gives 1, and a
// match of 0.5 gives the square root of 2, about 1.41. The lower bounds of 1 keep the ratios
// positive and finite for the logarithms.
float Canvas::ScaleFactor(int screenWidth, int screenHeight) const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return 1.0f;
    const float byWidth =
        static_cast<float>(std::max(screenWidth, 1)) / std::max(referenceResolution.x, 1.0f);
    const float byHeight =
        static_cast<float>(std::max(screenHeight, 1)) / std::max(referenceResolution.y, 1.0f);
    if (scaleMode == ScaleMode::Expand) return std::min(byWidth, byHeight);
    const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blending logarithms makes opposite ratios cancel: 2 and 0.5 at a match of 0.5 give 1, where
    // a plain average would give 1.25.
    return std::exp2(std::log2(byWidth) * (1 - t) + std::log2(byHeight) * t);
}

bool Canvas::IsRootOverlay() const {
    if (renderMode != RenderMode::ScreenSpaceOverlay) return false;
    for (const SceneNode* n = Node().Parent(); n; n = n->Parent())
        if (n->Object().GetComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::RootOf(const SceneObject& object) {
    Canvas* root = nullptr;
    // Each canvas found replaces the one below it, so the last one left is the outermost.
    ForEachUp(object, [&](const SceneObject& o) {
        if (Canvas* c = o.GetComponent<Canvas>()) root = c;
    });
    return root;
}

void Canvas::FitToScreen() {
    const int width = Screen::Width();
    const int height = Screen::Height();
    RectNode* r = nullptr;
    if (IsRootOverlay()) {
        const Vec2 screen(static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1)));
        SceneNode& node = Node();
        if (scaleMode != ScaleMode::ConstantPixelSize) {
            const float f = ScaleFactor(width, height);
            const Vec3 scale(f, f, 1);
            if (node.LocalScale() != scale) node.SetLocalScale(scale);
        }
        const Vec3 centre(screen * 0.5f, 0.0f);
        if (node.Position() != centre) node.SetPosition(centre);
        r = Object().GetComponent<RectNode>();
        if (r) {
            // Read after the local scale is set, because the size must undo the final scale. A
            // 2160x3840 screen at factor 2 gives a sizeDelta of 1080x1920, which ScreenRect
            // multiplies back to the full screen. A zero scale cannot be divided by, so the screen
            // size is used as it is.
            const Vec3 s = node.LossyScale();
            r->pivot = Vec2(0.5f, 0.5f);
            r->sizeDelta = Vec2(s.x != 0 ? screen.x / std::abs(s.x) : screen.x,
                                s.y != 0 ? screen.y / std::abs(s.y) : screen.y);
        }
    }
    // Recorded last, so the pose version already includes the moves made above and this fit does
    // not make itself look out of date. Canvases that are not root overlays are recorded too, with
    // a null rect, so they also count as current until something changes.
    fit_ = {true,
            width,
            height,
            Node().PoseVersion(),
            SceneObject::LastComponentsStamp(),
            renderMode,
            scaleMode,
            referenceResolution,
            matchWidthOrHeight,
            r,
            r ? r->pivot : Vec2(0, 0),
            r ? r->sizeDelta : Vec2(0, 0)};
}

// The components stamp is compared before the rect is followed, so the stored pointer is used only
// while no component change has been stamped since the fit.
bool Canvas::FitIsCurrent() const {
    const FitInputs& f = fit_;
    return f.valid && f.screenWidth == Screen::Width() && f.screenHeight == Screen::Height() &&
           f.componentsStamp == SceneObject::LastComponentsStamp() && f.poseVersion == Node().PoseVersion() &&
           f.renderMode == renderMode && f.scaleMode == scaleMode &&
           f.referenceResolution == referenceResolution && f.matchWidthOrHeight == matchWidthOrHeight &&
           (!f.rect || (f.rect->pivot == f.rectPivot && f.rect->sizeDelta == f.rectSize));
}

void Canvas::OnEnable() {
    InterfaceSystem::Of(GetWorld()).Add(*this);
}

void Canvas::OnDisable() {
    if (auto* sys = GetWorld().FindSystem<InterfaceSystem>()) sys->Remove(*this);
}

// ---- RectNode ----

void RectNode::Fields(FieldVisitor& v) {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("sizeDelta", sizeDelta);
    // NaN stands for "not given": if reading leaves it in either coordinate, the node keeps its
    // position.
    constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    Vec2 anchored(kUnset, kUnset);
    if (v.IsWriting()) {
        // An awake element reports its live position, and one still waiting to awake repeats the
        // authored value. Otherwise the position is computed from the node without Sync, so
        // nothing moves and no tracking starts.
        if (awake_)
            anchored = AnchoredPosition();
        else if (hasAuthoredAnchoredPosition_)
            anchored = authoredAnchoredPosition_;
        else if (GetHandle()) {
            const Vec3 local = Node().LocalPosition();
            anchored = Vec2(local.x, local.y) - AnchorReference();
        } else {
            anchored = Vec2(0, 0);
        }
    }
    // Visited after the anchors, pivot and size, so a position applied at once is measured against
    // the values just read.
    v("anchoredPosition", anchored);
    if (!v.IsReading() || std::isnan(anchored.x) || std::isnan(anchored.y)) return;
    if (awake_) {
        SetAnchoredPosition(anchored);
    } else {
        authoredAnchoredPosition_ = anchored;
        hasAuthoredAnchoredPosition_ = true;
    }
}

// The lookup is redone when the parent node or its component stamp differs. A parent without a
// RectNode is remembered as null in the same way.
RectNode* RectNode::ParentRect() const {
    const SceneNode* parent = Node().Parent();
    if (!parent) return nullptr;
    const SceneObject& o = parent->Object();
    if (parent != parentNode_ || o.ComponentsStamp() != parentStamp_) {
        parentNode_ = parent;
        parentStamp_ = o.ComponentsStamp();
        parentRect_ = o.GetComponent<RectNode>();
    }
    return parentRect_;
}

// With anchors 0..1 across and 0.5..0.5 up, a sizeDelta of (-20, 50) in a 400x300 parent gives
// 380x50. Without a parent rect the size is just sizeDelta. During a size pass the first answer is
// kept, so later changes to the fields stay unseen until the pass ends.
Vec2 RectNode::Size() const {
    if (sizePass_ != 0 && sizeOfPass_ == sizePass_) return passSize_;
    const RectNode* parent = ParentRect();
    const Vec2 parentSize = parent ? parent->Size() : Vec2(0, 0);
    const Vec2 size = sizeDelta + (anchorMax - anchorMin) * parentSize;
    if (sizePass_ != 0) {
        sizeOfPass_ = sizePass_;
        passSize_ = size;
    }
    return size;
}

// The parent's local origin is its pivot, so the pivot is subtracted from the anchors. In a 400
// wide parent with pivot 0.5, anchors 0..1 run from -200 to 200, and an element pivot of 0.25 puts
// the reference at -100.
Vec2 RectNode::AnchorReference() const {
    const RectNode* parent = ParentRect();
    if (!parent) return {0, 0};
    const Vec2 size = parent->Size();
    const Vec2 lo = (anchorMin - parent->pivot) * size;
    const Vec2 hi = (anchorMax - parent->pivot) * size;
    return lo + (hi - lo) * pivot;
}

Rect RectNode::LocalRect() const {
    const Vec2 size = Size();
    const Vec2 lo = -pivot * size;
    return {lo, lo + size};
}

Rect RectNode::ScreenRect() const {
    const SceneNode& node = Node();
    const Vec3 p = node.Position();
    const Vec3 s = node.LossyScale();
    // The absolute scale keeps a mirrored node from getting a negative size.
    const Vec2 size = Size() * Vec2(std::abs(s.x), std::abs(s.y));
    const Vec2 lo = Vec2(p.x, p.y) - pivot * size;
    return {lo, lo + size};
}

// If a parent with pivot 0.5 widens from 400 to 600, an element anchored at 1 sees its reference
// go from 200 to 300 and moves by 100. The first call and a change of parent only record the new
// reference; shifting then would move the node by an offset unrelated to any resize.
void RectNode::Sync() {
    SceneNode& node = Node();
    const SceneNode* parent = node.Parent();
    const Handle parentHandle = parent ? parent->Object().GetHandle() : Handle{};
    const Vec2 reference = AnchorReference();
    if (tracked_ && parentHandle == lastParent_ && reference != lastReference_) {
        const Vec2 shift = reference - lastReference_;
        node.SetLocalPosition(node.LocalPosition() + Vec3(shift, 0.0f));
    }
    lastReference_ = reference;
    lastParent_ = parentHandle;
    tracked_ = true;
}

Vec2 RectNode::AnchoredPosition() {
    // Applies any pending shift first; lastReference_ is only up to date after this.
    Sync();
    const Vec3 local = Node().LocalPosition();
    return Vec2(local.x, local.y) - lastReference_;
}

void RectNode::SetAnchoredPosition(const Vec2& position) {
    Sync();
    SceneNode& node = Node();
    const Vec3 local = node.LocalPosition();
    // Replaces x and y but keeps z, which anchors do not govern.
    node.SetLocalPosition(Vec3(lastReference_ + position, local.z));
}

void RectNode::Awake() {
    awake_ = true;
    // The authored position is used once; later changes go through the node itself.
    if (hasAuthoredAnchoredPosition_) {
        hasAuthoredAnchoredPosition_ = false;
        SetAnchoredPosition(authoredAnchoredPosition_);
    } else {
        Sync();
    }
}

void RectNode::OnEnable() {
    InterfaceSystem::Of(GetWorld()).Add(*this);
}

void RectNode::OnDisable() {
    // The lookup may find no system, and then there is no list to leave.
    if (auto* sys = GetWorld().FindSystem<InterfaceSystem>()) sys->Remove(*this);
}

// ---- CanvasGroup ----

void CanvasGroup::Fields(FieldVisitor& v) {
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocksRaycasts", blocksRaycasts);
}

// Two nested groups at 0.5 give 0.25. Disabled groups are skipped, and a NaN alpha counts as 1,
// since clamping would let it through and spoil the whole product.
float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
    float a = 1;
    ForEachUp(object, [&](const SceneObject& o) {
        for (const CanvasGroup* g : o.GetComponents<CanvasGroup>())
            if (g->Enabled()) a *= std::isnan(g->alpha) ? 1.0f : std::clamp(g->alpha, 0.0f, 1.0f);
    });
    return a;
}

// One enabled group that forbids interaction is enough; a group lower down cannot allow it again.
bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
    bool allowed = true;
    ForEachUp(object, [&](const SceneObject& o) {
        for (const CanvasGroup* g : o.GetComponents<CanvasGroup>())
            if (g->Enabled() && !g->interactable) allowed = false;
    });
    return allowed;
}

// Independent of interactable: a group may refuse interaction and still block raycasts.
bool CanvasGroup::AllowsRaycasts(const SceneObject& object) {
    bool allowed = true;
    ForEachUp(object, [&](const SceneObject& o) {
        for (const CanvasGroup* g : o.GetComponents<CanvasGroup>())
            if (g->Enabled() && !g->blocksRaycasts) allowed = false;
    });
    return allowed;
}

// ---- Graphic / Image ----

void Graphic::Fields(FieldVisitor& v) {
    v("color", color);
    v("raycastTarget", raycastTarget);
    v("material", material_);
}

void Image::Fields(FieldVisitor& v) {
    v("sprite", sprite);
    Graphic::Fields(v);
    v("type", type);
    v("fillMethod", fillMethod);
    v("fillAmount", fillAmount_);
    v("fillOrigin", fillOrigin);
    v("fillClockwise", fillClockwise);
    v("preserveAspect", preserveAspect);
    if (!v.IsReading()) return;
    fillAmount_ = std::clamp(fillAmount_, 0.0f, 1.0f);
}

std::shared_ptr<Material> Graphic::GetMaterial() {
    // The new material is stored, so GetSharedMaterial returns it from then on. An assigned
    // material is handed out without copying, so changes to it reach everything else that uses it.
    if (!material_) material_ = std::make_shared<Material>("Default UI (Instance)");
    return material_;
}

void Graphic::OnEnable() {
    InterfaceSystem::Of(GetWorld()).Add(*this);
}

void Graphic::OnDisable() {
    if (auto* sys = GetWorld().FindSystem<InterfaceSystem>()) sys->Remove(*this);
}

void Image::SetFillAmount(float amount) {
    // std::clamp would pass NaN through, so the previous amount is kept instead.
    if (std::isnan(amount)) return;
    fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

// ---- Slider ----

void Slider::Fields(FieldVisitor& v) {
    v("interactable", interactable);
    v("direction", direction);
    v("fillRect", fillRect);
    v("minValue", minValue_);
    v("maxValue", maxValue_);
    v("wholeNumbers", wholeNumbers_);
    v("value", value_);
    if (!v.IsReading()) return;
    // Done once the range and rounding fields have been read, as the clamp depends on them. No
    // listener is called, and the fill is not moved until Awake or a later setter.
    value_ = Clamp(value_);
}

// The limits are sorted because std::clamp needs them in order, and a reversed range is allowed.
// Rounding comes first so that the range has the last word: with a maximum of 2.5, 2.6 rounds to 3
// and ends at 2.5.
float Slider::Clamp(float v) const {
    const float lo = std::min(minValue_, maxValue_);
    const float hi = std::max(minValue_, maxValue_);
    if (wholeNumbers_) v = std::round(v);
    return std::clamp(v, lo, hi);
}

// Every setter ends here. The fill is updated even when the value stays the same, because a new
// range alters its fraction: 5 fills half of 0..10 but a quarter of 0..20.
void Slider::Apply(float v, bool notify) {
    if (std::isnan(v)) return;
    const float next = Clamp(v);
    const bool changed = next != value_;
    value_ = next;
    UpdateVisuals();
    if (!changed || !notify) return;
    auto listeners = onValueChanged;  // a listener may change the list
    // Passes the current value, not the one this call set: if a listener sets another value, the
    // listeners after it hear the newer one.
    for (auto& l : listeners)
        if (l) l(value_);
}

void Slider::SetMinValue(float v) {
    if (std::isnan(v)) return;
    minValue_ = v;
    // Raising the minimum from 0 to 3 with the value at 2 moves the value to 3 and notifies
    // listeners.
    Apply(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (std::isnan(v)) return;
    maxValue_ = v;
    Apply(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    Apply(value_, true);
}

void Slider::SetValue(float v) {
    Apply(v, true);
}

void Slider::SetValueWithoutNotify(float v) {
    Apply(v, false);
}

// Also works for a reversed range: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75. A span
// close to zero returns early to avoid the division.
float Slider::NormalizedValue() const {
    const float span = maxValue_ - minValue_;
    if (std::abs(span) < 1e-12f) return 0;
    return std::clamp((value_ - minValue_) / span, 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
    if (std::isnan(n)) return;
    n = std::clamp(n, 0.0f, 1.0f);
    // Rounding still applies, so reading back may differ: 0.5 of 0..5 in whole numbers is 2.5,
    // stored as 3, which reads as 0.6.
    SetValue(minValue_ + (maxValue_ - minValue_) * n);
}

// Only the anchors on the slider's axis are written; the other axis keeps its own. The fill's size
// follows when it is next computed, and its position at its next Sync.
void Slider::UpdateVisuals() {
    RectNode* fill = fillRect.Get();
    if (!fill) return;
    const float n = NormalizedValue();
    switch (direction) {
        case Direction::LeftToRight:
            fill->anchorMin.x = 0;
            fill->anchorMax.x = n;
            break;
        case Direction::RightToLeft:
            // The reversed directions grow from the far edge: a value of 0.25 spans 0.75..1.
            fill->anchorMin.x = 1 - n;
            fill->anchorMax.x = 1;
            break;
        case Direction::BottomToTop:
            fill->anchorMin.y = 0;
            fill->anchorMax.y = n;
            break;
        case Direction::TopToBottom:
            fill->anchorMin.y = 1 - n;
            fill->anchorMax.y = 1;
            break;
    }
}

// ---- Button ----

void Button::Fields(FieldVisitor& v) {
    v("interactable", interactable);
    v("pressedColor", pressedColor);
    v("pressedSprite", pressedSprite);
    v("onClick", onClickCalls);
}

bool Button::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(Object());
}

// Interactability is tested once, before any listener, so a listener that turns the button off
// does not stop the remaining listeners or the bound calls.
bool Button::Click() {
    if (!IsInteractable()) return false;
    auto listeners = onClick;  // a listener may change the list
    for (auto& l : listeners)
        if (l) l();
    onClickCalls.Invoke();
    return true;
}

}  // namespace engine
