#include "engine/render/InterfaceSystem.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Bits.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Interface.h"

namespace engine {

namespace {

// Empties matching entries without erasing them, so the list keeps its size and a loop walking it
// by index is not shifted. Loops over these lists must therefore skip null entries.
template <class T>
void Unlist(std::vector<Ref<T>>& list, const T& item) {
    for (auto& r : list)
        if (r.Get() == &item) r.Reset();
}
template <class T>
void Compact(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}

// Position in hierarchy order: the root's index, then sibling indices down to the node.
std::vector<int> HierarchyPath(const SceneNode& node, const std::vector<SceneObject*>& roots) {
    std::vector<int> path;
    const SceneNode* n = &node;
    for (; n->Parent(); n = n->Parent())
        path.push_back(n->SiblingIndex());
    // A top node missing from the list gets roots.size(), which places it after every listed root.
    const auto it = std::find(roots.begin(), roots.end(), &n->Object());
    path.push_back(static_cast<int>(it - roots.begin()));
    std::reverse(path.begin(), path.end());
    return path;
}

}  // namespace

void InterfaceSystem::Add(RectNode& r) {
    rects_.emplace_back(r);
    r.listed_ = true;
    // A count that differs from laidOutChanges_ makes the next Layout do a full pass.
    ++rectsChanges_;
}
void InterfaceSystem::Remove(const Graphic& g) {
    Unlist(graphics_, g);
    removed_ = true;
}
// The raised count also protects the raw pointers in laidOut_: Layout sees the mismatch and starts
// a new pass before RectsChanged would read through them.
void InterfaceSystem::Remove(RectNode& r) {
    Unlist(rects_, r);
    r.listed_ = false;
    removed_ = true;
    ++rectsChanges_;
}
void InterfaceSystem::Remove(const Canvas& c) {
    Unlist(canvases_, c);
    removed_ = true;
}

bool InterfaceSystem::RectsChanged() const {
    // Bit for bit, without a branch per field: this runs every frame over every rect. (A NaN
    // left in a field then counts as unchanged, where a float compare would lay out each frame.)
    auto differ = [](const Vec2& a, const Vec2& b) {
        return BitCast<std::uint64_t>(a) ^ BitCast<std::uint64_t>(b);
    };
    for (const RectFields& f : laidOut_) {
        const RectNode& r = *f.rect;
        if (differ(r.anchorMin, f.anchorMin) | differ(r.anchorMax, f.anchorMax) | differ(r.pivot, f.pivot) |
            differ(r.sizeDelta, f.sizeDelta))
            return true;
    }
    return false;
}

// Records the fields RectsChanged will compare against. The pass number in layouts_, stamped on
// each rect, keeps a rect reached by several paths from being recorded twice, with no marks to
// clear between passes.
void InterfaceSystem::RememberRects() {
    ++layouts_;
    laidOut_.clear();
    auto remember = [&](RectNode& r) {
        if (r.rememberedIn_ == layouts_) return false;
        r.rememberedIn_ = layouts_;
        laidOut_.push_back({&r, r.anchorMin, r.anchorMax, r.pivot, r.sizeDelta});
        return true;
    };
    for (const Ref<RectNode>& ref : rects_) {
        RectNode* r = ref.Get();
        if (!r || !remember(*r)) continue;
        // A parent rect that is not listed (disabled) still sizes its children.
        for (RectNode* p = r->ParentRect(); p && !p->listed_ && remember(*p); p = p->ParentRect()) {
        }
    }
    // Read after the pass, so a counter moved by the pass itself does not force another one next
    // frame.
    laidOutChanges_ = rectsChanges_;
    laidOutStamp_ = SceneObject::LastComponentsStamp();
    laidOutHierarchy_ = SceneNode::HierarchyChanges();
}

void InterfaceSystem::Layout() {
    // Runs every frame, so lists of elements that come and go (pooled icons) stay short.
    if (removed_) {
        Compact(canvases_);
        Compact(rects_);
        Compact(graphics_);
        removed_ = false;
    }
    bool refitted = false;
    // Indexing with the size read anew each time stays valid if fitting a canvas adds one to the
    // list and the vector reallocates.
    for (size_t i = 0; i < canvases_.size(); ++i)
        if (Canvas* c = canvases_[i].Get(); c && !c->FitIsCurrent()) {
            c->FitToScreen();
            refitted = true;
        }
    // RectsChanged has to come last: it follows raw pointers that are known to be alive only once
    // the three counters match. On the first call laidOutChanges_ is all ones and rectsChanges_ is
    // far below it, so a full pass runs.
    if (!refitted && laidOutChanges_ == rectsChanges_ &&
        laidOutStamp_ == SceneObject::LastComponentsStamp() &&
        laidOutHierarchy_ == SceneNode::HierarchyChanges() && !RectsChanged())
        return;
    // References depend on parents' sizes only, never on their positions, so order is free;
    // and nothing in here changes a size, so each is worked out once.
    RectNode::BeginSizePass();
    for (size_t i = 0; i < rects_.size(); ++i)
        if (RectNode* r = rects_[i].Get()) r->Sync();
    RectNode::EndSizePass();
    RememberRects();
}

std::vector<SceneObject*> InterfaceSystem::HitTest(const Vec2& screenPoint) {
    Layout();
    Compact(graphics_);
    struct Hit {
        SceneObject* object;
        int sortingOrder;
        std::vector<int> path;
    };
    std::vector<Hit> hits;
    std::vector<SceneObject*> roots;
    for (const Ref<Graphic>& ref : graphics_) {
        Graphic* g = ref.Get();
        if (!g || !g->raycastTarget || !g->IsActiveAndEnabled()) continue;
        SceneObject& o = g->Object();
        const RectNode* rect = o.GetComponent<RectNode>();
        if (!rect) continue;
        const Canvas* canvas = Canvas::RootOf(o);
        if (!canvas || !canvas->IsActiveAndEnabled() ||
            canvas->renderMode != Canvas::RenderMode::ScreenSpaceOverlay)
            continue;
        if (!rect->ScreenRect().Contains(screenPoint)) continue;
        if (!CanvasGroup::AllowsRaycasts(o)) continue;
        // An object carrying two graphics is reported once.
        if (std::any_of(hits.begin(), hits.end(), [&](const Hit& h) { return h.object == &o; })) continue;
        // Fetched at the first hit, so a miss costs no root list, and shared by all hits so that
        // their root indices are comparable.
        if (roots.empty()) roots = world_->Roots();
        hits.push_back({&o, canvas->sortingOrder, HierarchyPath(o.Node(), roots)});
    }
    // Sorting order decides before the path: 5 beats 0 wherever the nodes are. At equal order {0,
    // 1} beats {0, 0, 4}, and the child {0, 1, 0} beats its parent {0, 1}.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        return a.path > b.path;  // later in hierarchy order draws on top
    });
    std::vector<SceneObject*> out;
    out.reserve(hits.size());
    for (const Hit& h : hits)
        out.push_back(h.object);
    return out;
}

bool InterfaceSystem::IsPointerOverInterface(const Vec2& screenPoint) {
    return !HitTest(screenPoint).empty();
}

// Looks only at the top-most hit and climbs from it, so a label inside a button leads to the
// button. A top-most graphic with no Button or PointerListener on it or above it gives null, even
// when a button lies beneath.
SceneObject* InterfaceSystem::HandlerAt(const Vec2& position) {
    const auto hits = HitTest(position);
    if (hits.empty()) return nullptr;
    for (SceneNode* n = &hits.front()->Node(); n; n = n->Parent()) {
        SceneObject& o = n->Object();
        if (o.GetComponent<Button>() || o.GetComponent<PointerListener>()) return &o;
    }
    return nullptr;
}

void InterfaceSystem::Press(const Vec2& position) {
    // Set even when nothing is hit, so the press counts as open until its release.
    pressActive_ = true;
    pressPosition_ = position;
    SceneObject* target = HandlerAt(position);
    pressed_ = target;
    if (!target) return;
    const PointerEvent e{position, position};
    for (PointerListener* l : target->GetComponents<PointerListener>()) {
        if (!l->IsActiveAndEnabled()) continue;
        // Iterates over a copy, since a callback may add or remove callbacks on the listener and
        // invalidate the loop's iterators.
        auto callbacks = l->onPointerDown;
        for (auto& cb : callbacks)
            if (cb) cb(e);
    }
}

// Sends up, then click. The press state is cleared first, so PressedObject is already null inside
// the callbacks. Up goes to the pressed element wherever the pointer now is; click needs the
// pointer to be over that same element still.
void InterfaceSystem::Release(const Vec2& position) {
    pressActive_ = false;
    SceneObject* target = pressed_.Get();
    pressed_.Reset();
    if (!target) return;
    const PointerEvent e{position, pressPosition_};
    const Ref<SceneObject> keep(target);
    for (PointerListener* l : target->GetComponents<PointerListener>()) {
        if (!l->IsActiveAndEnabled()) continue;
        auto callbacks = l->onPointerUp;
        for (auto& cb : callbacks)
            if (cb) cb(e);
    }
    // The up callbacks may have moved, hidden or destroyed the element.
    if (!keep || HandlerAt(position) != target) return;
    for (Button* b : target->GetComponents<Button>())
        b->Click();
    // A button's click may have destroyed the element, so it is checked again before its listeners
    // are read.
    if (!keep) return;
    for (PointerListener* l : target->GetComponents<PointerListener>()) {
        if (!l->IsActiveAndEnabled()) continue;
        auto callbacks = l->onPointerClick;
        for (auto& cb : callbacks)
            if (cb) cb(e);
    }
}

void InterfaceSystem::ShowPressed(const Vec2& position) {
    SceneObject* target = pressActive_ ? pressed_.Get() : nullptr;
    // Only a button can look pressed; the hit test runs only while one is held.
    if (target && !target->GetComponent<Button>()) target = nullptr;
    if (target && HandlerAt(position) != target) target = nullptr;  // dragged off
    SceneObject* shown = shownPressed_.Get();
    if (shown && shown != target)
        for (Button* b : shown->GetComponents<Button>())
            b->shownPressed_ = false;
    shownPressed_ = target;
    if (!target) return;
    for (Button* b : target->GetComponents<Button>())
        b->shownPressed_ = b->IsInteractable();
}

void InterfaceSystem::AfterUpdate() {
    Layout();
    const Input& input = world_->GetInput();
    const Vec2 position = input.PointerPosition();
    const bool down = input.PointerDown();
    const bool up = input.PointerUp();
    if (down && up) {
        // Either a release then a new press (a press was open) or a tap within one frame.
        if (pressActive_) {
            Release(position);
            Press(position);
        } else {
            Press(position);
            Release(position);
        }
    } else if (down) {
        if (pressActive_) Release(position);
        Press(position);
    } else if (up && pressActive_) {
        Release(position);
    }
    ShowPressed(position);
}

}  // namespace engine
