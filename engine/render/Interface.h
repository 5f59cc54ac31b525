#pragma once
// Interface elements. An element sits under a Canvas; under a screen-overlay canvas, world
// positions are screen pixels (origin bottom-left, y up), so an element's screen rectangle is
// its node's world position (the pivot point) and its size times the node's lossy scale.
// Rotation is ignored for rectangles.
//
// Anchors follow the usual rules, in the parent RectNode's local units: the element's size is
// sizeDelta plus the parent's size times (anchorMax - anchorMin), and its anchored position is
// its local position relative to the anchor reference point (the anchors' rectangle in the
// parent, interpolated by the element's pivot). The node's local position stays the truth: when
// a parent is resized the element moves so its anchored position is kept.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/render/Material.h"

namespace engine {

class SceneNode;
class RectNode;

struct Rect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 Size() const { return max - min; }
    Vec2 Center() const { return (min + max) * 0.5f; }
    // Edges included.
    bool Contains(const Vec2& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
};

class Canvas : public Component {
    ENGINE_COMPONENT(Canvas, "Canvas")
  public:
    enum class RenderMode { ScreenSpaceOverlay = 0, WorldSpace = 1 };
    friend EnumNameList EnumNames(RenderMode) {
        static constexpr EnumName names[] = {
            {"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
            {"WorldSpace", RenderMode::WorldSpace},
        };
        return names;
    }
    // How a root overlay canvas maps its reference pixels to the screen:
    //   ConstantPixelSize   one unit is one screen pixel;
    //   ScaleWithScreenSize scaled by the screen's width over the reference width, or its height
    //                       over the reference height, blended by matchWidthOrHeight (0 width,
    //                       1 height) on a log scale;
    //   Expand              the smaller of the two, so the reference rectangle always fits.
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, Expand = 2 };
    friend EnumNameList EnumNames(ScaleMode) {
        static constexpr EnumName names[] = {
            {"ConstantPixelSize", ScaleMode::ConstantPixelSize},
            {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize},
            {"Expand", ScaleMode::Expand},
        };
        return names;
    }
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // Higher draws (and is hit) above lower; ties go by hierarchy order.
    int sortingOrder = 0;
    ScaleMode scaleMode = ScaleMode::Expand;
    Vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;

    // Screen pixels per canvas unit for a screen of this size.
    float ScaleFactor(int screenWidth, int screenHeight) const;

    void Fields(FieldVisitor& v) override;

    // An overlay canvas with no canvas above it. Such a canvas covers the screen: its RectNode
    // (if any) is centred on the screen with the screen's size, pivot in the middle.
    bool IsRootOverlay() const;
    void FitToScreen();
    // The outermost canvas above (or on) an object; null when there is none.
    static Canvas* RootOf(const SceneObject& object);

    void Awake() override { FitToScreen(); }
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class InterfaceSystem;
    // Whether FitToScreen would change nothing: the screen, this canvas's fields, its place
    // (any pose change above it or of itself), the components anywhere and what it set on its
    // RectNode are as the last fit left them.
    bool FitIsCurrent() const;
    struct FitInputs {
        bool valid = false;
        int screenWidth = 0, screenHeight = 0;
        uint64_t poseVersion = 0;
        uint64_t componentsStamp = 0;
        RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
        ScaleMode scaleMode = ScaleMode::Expand;
        Vec2 referenceResolution{0, 0};
        float matchWidthOrHeight = 0;
        const RectNode* rect = nullptr;
        Vec2 rectPivot{0, 0}, rectSize{0, 0};
    };
    FitInputs fit_;
};

class RectNode : public Component {
    ENGINE_COMPONENT(RectNode, "RectNode")
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 sizeDelta{100, 100};

    // "anchoredPosition" in data is applied when the element awakes.
    void Fields(FieldVisitor& v) override;

    Vec2 AnchoredPosition();
    void SetAnchoredPosition(const Vec2& position);
    // Size in local units, after stretching by the anchors.
    Vec2 Size() const;
    // The rectangle in the node's local space (pivot at the origin).
    Rect LocalRect() const;
    // World (screen pixels under an overlay canvas), from the world position and lossy scale.
    Rect ScreenRect() const;
    RectNode* ParentRect() const;
    // In the parent's local space.
    Vec2 AnchorReference() const;

    // Keeps the anchored position when the parent's size or the anchors changed.
    void Sync();

    // While one is open, sizes are worked out once each, top-down through the parents: the
    // interface's layout opens one after fitting its canvases, when no size can change.
    static void BeginSizePass() { sizePass_ = ++lastSizePass_; }
    static void EndSizePass() { sizePass_ = 0; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class InterfaceSystem;
    bool listed_ = false;        // in the interface system's list of rects
    uint64_t rememberedIn_ = 0;  // the layout that last remembered its fields

    // Scene data may give an anchored position; it is applied when the element awakes.
    Vec2 authoredAnchoredPosition_{0, 0};
    bool hasAuthoredAnchoredPosition_ = false;
    bool awake_ = false;
    Vec2 lastReference_{0, 0};
    Handle lastParent_{};
    bool tracked_ = false;
    // The parent's RectNode as last looked up, good while the parent and its stamp are the same.
    mutable const SceneNode* parentNode_ = nullptr;
    mutable RectNode* parentRect_ = nullptr;
    mutable uint64_t parentStamp_ = 0;
    // Size() in the open size pass.
    mutable uint64_t sizeOfPass_ = 0;
    mutable Vec2 passSize_{0, 0};
    inline static uint64_t sizePass_ = 0;  // 0: none open
    inline static uint64_t lastSizePass_ = 0;
};

class CanvasGroup : public Component {
    ENGINE_COMPONENT(CanvasGroup, "CanvasGroup")
  public:
    float alpha = 1;  // multiplies the alpha of everything below; read clamped to 0..1
    bool interactable = true;
    bool blocksRaycasts = true;

    void Fields(FieldVisitor& v) override;

    // Product of the alphas of the groups on the object and above it.
    static float EffectiveAlpha(const SceneObject& object);
    // False when a group on the object or above it is not interactable.
    static bool AllowsInteraction(const SceneObject& object);
    // False when a group on the object or above it does not block raycasts.
    static bool AllowsRaycasts(const SceneObject& object);
};

// Something drawn on the interface; the pointer hit test looks at graphics.
class Graphic : public Component {
  public:
    Color color = Color::White();
    bool raycastTarget = true;

    void Fields(FieldVisitor& v) override;

    // Null means the default interface material.
    std::shared_ptr<Material> GetSharedMaterial() const { return material_; }
    void SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }
    // The material to change: the assigned one, or a default made for this graphic.
    std::shared_ptr<Material> GetMaterial();

    void OnEnable() override;
    void OnDisable() override;

  private:
    std::shared_ptr<Material> material_;
};

class Image : public Graphic {
    ENGINE_COMPONENT(Image, "Image")
  public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
    friend EnumNameList EnumNames(Type) {
        static constexpr EnumName names[] = {
            {"Simple", Type::Simple},
            {"Sliced", Type::Sliced},
            {"Tiled", Type::Tiled},
            {"Filled", Type::Filled},
        };
        return names;
    }
    friend EnumNameList EnumNames(FillMethod) {
        static constexpr EnumName names[] = {
            {"Horizontal", FillMethod::Horizontal}, {"Vertical", FillMethod::Vertical},
            {"Radial90", FillMethod::Radial90},     {"Radial180", FillMethod::Radial180},
            {"Radial360", FillMethod::Radial360},
        };
        return names;
    }

    std::string sprite;  // content path; empty draws a plain rectangle in the colour
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    void Fields(FieldVisitor& v) override;

    // 0..1; values outside are clamped, NaN is refused.
    float FillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    float Alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }

  private:
    float fillAmount_ = 1;
};

class Slider : public Component {
    ENGINE_COMPONENT(Slider, "Slider")
  public:
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    friend EnumNameList EnumNames(Direction) {
        static constexpr EnumName names[] = {
            {"LeftToRight", Direction::LeftToRight},
            {"RightToLeft", Direction::RightToLeft},
            {"BottomToTop", Direction::BottomToTop},
            {"TopToBottom", Direction::TopToBottom},
        };
        return names;
    }

    bool interactable = true;
    Direction direction = Direction::LeftToRight;
    // The fill's anchors along the slider's axis follow the normalised value.
    Ref<RectNode> fillRect;

    void Fields(FieldVisitor& v) override;

    float MinValue() const { return minValue_; }
    float MaxValue() const { return maxValue_; }
    // The value is clamped into the new range. A minimum above the maximum is allowed, as a
    // reversed range: the value stays between the two.
    void SetMinValue(float v);
    void SetMaxValue(float v);
    bool WholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool whole);

    float Value() const { return value_; }
    // Clamped to the range (and rounded with whole numbers); listeners hear a change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // 0..1 across the range; 0 for an empty range.
    float NormalizedValue() const;
    void SetNormalizedValue(float n);

    std::vector<std::function<void(float)>> onValueChanged;

    void Awake() override { UpdateVisuals(); }

  private:
    float Clamp(float v) const;
    void Apply(float v, bool notify);
    void UpdateVisuals();

    float minValue_ = 0;
    float maxValue_ = 1;
    bool wholeNumbers_ = false;
    float value_ = 0;
};

struct PointerEvent {
    Vec2 position{0, 0};       // where the pointer is now
    Vec2 pressPosition{0, 0};  // where it went down
};

// Pointer callbacks for an interface element. The element pressed is the nearest object, from
// the top-most graphic under the pointer upwards, that carries a PointerListener or a Button.
// It hears down when pressed, up when the pointer is released anywhere, and click when the
// release is over it again.
class PointerListener : public Component {
    ENGINE_COMPONENT(PointerListener, "PointerListener")
  public:
    using Callback = std::function<void(const PointerEvent&)>;
    std::vector<Callback> onPointerDown;
    std::vector<Callback> onPointerUp;
    std::vector<Callback> onPointerClick;
};

class Button : public Component {
    ENGINE_COMPONENT(Button, "Button")
  public:
    bool interactable = true;
    // The look while a press that went down on the button is held over it: the images on the
    // button's own object are tinted by pressedColor and drawn with pressedSprite when one is
    // given. Dragged off, released, or no longer interactable, it looks as before.
    Color pressedColor{0.8f, 0.8f, 0.8f, 1};
    std::string pressedSprite;
    // Listeners added in code, then the calls bound in data ("onClick").
    std::vector<std::function<void()>> onClick;
    BoundCalls onClickCalls;

    void Fields(FieldVisitor& v) override;

    // Interactable, active and enabled, and no canvas group above forbids interaction.
    bool IsInteractable() const;
    // Runs the click listeners and bound calls when interactable; true when it did.
    bool Click();
    // Whether the pressed look is shown; the interface system sets it once a frame.
    bool ShownPressed() const { return shownPressed_; }

  private:
    friend class InterfaceSystem;
    bool shownPressed_ = false;
};

}  // namespace engine
