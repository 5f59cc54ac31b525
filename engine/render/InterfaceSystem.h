#pragma once
// The pointer over the interface. Once a frame, after Update, the system lays out root overlay
// canvases and anchored elements, then turns the world's pointer input into element events:
// a press finds the element under the pointer (see PointerListener), a release sends it up and,
// when the release is over the same element, click; a click on a Button runs Button::Click.
// While the press is held over the element it went down on, its buttons show their pressed look.
//
// Hit test: every active, enabled graphic with raycastTarget, a RectNode on its object and a
// root overlay canvas above it, whose screen rectangle holds the point, unless a canvas group on
// it or above it does not block raycasts. Top-most first: higher canvas sorting order, then
// later in hierarchy order (children after their parent, later siblings after earlier ones).

#include <cstdint>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"

namespace engine {

class Canvas;
class Graphic;
class RectNode;

class InterfaceSystem : public WorldSystem {
  public:
    explicit InterfaceSystem(World& world) : world_(&world) {}
    static InterfaceSystem& Of(World& world) { return world.System<InterfaceSystem>(); }

    bool IsPointerOverInterface(const Vec2& screenPoint);
    // Objects of the graphics hit, top-most first, each once.
    std::vector<SceneObject*> HitTest(const Vec2& screenPoint);

    // The element that took the current press, or null.
    SceneObject* PressedObject() const { return pressed_.Get(); }

    // Fits root overlay canvases to the screen and keeps anchored positions.
    void Layout();

    void Add(Graphic& g) { graphics_.emplace_back(g); }
    void Add(RectNode& r);
    void Add(Canvas& c) { canvases_.emplace_back(c); }
    void Remove(const Graphic& g);
    void Remove(RectNode& r);
    void Remove(const Canvas& c);

    void AfterUpdate() override;

  private:
    // Whether some rect's fields differ from what the last full layout saw.
    bool RectsChanged() const;
    void RememberRects();
    void Press(const Vec2& position);
    void Release(const Vec2& position);
    SceneObject* HandlerAt(const Vec2& position);
    // Shows the pressed look on the buttons of the pressed element while the pointer holds it.
    void ShowPressed(const Vec2& position);

    World* world_;
    std::vector<Ref<Graphic>> graphics_;
    std::vector<Ref<RectNode>> rects_;
    std::vector<Ref<Canvas>> canvases_;
    bool removed_ = false;  // a list holds an emptied entry

    // What the last full layout saw. While no rect was listed or unlisted, no component added
    // or removed and no parent changed anywhere, the rects remembered are alive and sized by
    // the same rects as then: if their fields are the same too, no reference can have moved.
    struct RectFields {
        RectNode* rect;
        Vec2 anchorMin, anchorMax, pivot, sizeDelta;
    };
    std::vector<RectFields> laidOut_;  // every listed rect and any unlisted rect sizing one
    uint64_t rectsChanges_ = 0;        // rects listed or unlisted
    uint64_t laidOutChanges_ = ~uint64_t{0};
    uint64_t laidOutStamp_ = 0;
    uint64_t laidOutHierarchy_ = 0;
    uint64_t layouts_ = 0;
    Ref<SceneObject> pressed_;
    Vec2 pressPosition_{0, 0};
    bool pressActive_ = false;
    Ref<SceneObject> shownPressed_;  // the element whose buttons show the pressed look
};

}  // namespace engine
