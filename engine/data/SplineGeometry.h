#pragma once
// Geometry that follows a spline, built once when the component wakes.
//
// A SplineGeometry lays its strips (bands of a cross-section: a road surface, verges, kerbs,
// rails) as boxes along the curve, and repeats its rows (dashes, posts, trees, placement
// markers) at intervals beside it. Each strip piece and each row entry is a child object of
// the component's object with a mesh and, where asked, a box collider, so what it makes draws
// and collides like any authored object.
// It lives with the data because it builds objects and instances templates the way loading
// does, once, when its object wakes.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"

namespace engine {

class Material;
class SceneObject;
class Spline;
class Template;
class FieldVisitor;

class SplineGeometry : public Component {
    ENGINE_COMPONENT(SplineGeometry, "SplineGeometry")
  public:
    // Pieces are laid and rows run from `from` to `to` (metres along the curve). `to` of 0 or
    // less counts back from the curve's end. Past either end the curve goes on straight.
    struct Strip {
        std::string name = "Strip";
        std::shared_ptr<Material> material;
        float lateral = 0;   // centre, metres right of the curve
        float height = 0;    // centre, metres above it
        Vec2 size{1, 0.1f};  // width and thickness
        float length = 0;    // of each piece; 0: the piece's own length plus `overlap`
        float overlap = 0;   // added to each piece's own length, so pieces meet on curves
        bool collider = false;
        bool castShadows = true;
        std::string layer;  // a layer name; empty: the object's own
        void Fields(FieldVisitor& v);
    };
    struct Row {
        std::string name = "Row";
        // A template instanced at each entry; else a mesh (empty: a bare marker node).
        std::shared_ptr<Template> piece;
        std::string mesh;
        std::shared_ptr<Material> material;
        Vec3 scale{1, 1, 1};
        float every = 10;  // metres between entries
        float from = 0;
        float to = 0;
        std::vector<float> lanes{0.0f};  // one entry per lane at each distance, in this order
        // Entries placed one by one instead, each [distance, lane, size, turn]: size times
        // `scale`, turn in degrees on top of `turn`. When set, every/from/to/lanes are unused.
        std::vector<Vec4> places;
        float height = 0;
        float turn = 0;  // degrees about the vertical, on top of the curve's heading
        bool collider = false;
        bool castShadows = true;
        std::string layer;
        void Fields(FieldVisitor& v);
    };

    static constexpr int kMaxPieces = 20000;

    void Fields(FieldVisitor& v) override;
    void Awake() override;

    // The curve it follows: `spline`, else the Spline on its own object.
    Spline* GetSpline() const;
    // Every object it made, strips first, then rows, in build order.
    const std::vector<Ref<SceneObject>>& Pieces() const { return pieces_; }
    // The bare marker nodes its rows made (rows with neither a template nor a mesh).
    std::vector<SceneObject*> Markers() const;

    Ref<Spline> spline;
    // Metres per strip piece along the curve; 0: one piece per span between control points.
    float pieceLength = 0;
    float from = 0;
    float to = 0;
    std::vector<Strip> strips;
    std::vector<Row> rows;

  private:
    void Build();
    std::vector<Ref<SceneObject>> pieces_;
    std::vector<Ref<SceneObject>> markers_;
    bool built_ = false;
};

}  // namespace engine
