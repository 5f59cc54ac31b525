/*
 * Lays geometry along a spline, once, when the component wakes. Fields reads and checks the data,
 * Awake guards against a second run, and Build does the work: it reduces the curve to a list of
 * world-space spans shared by the strips, then turns each row into a list of entries sampled from
 * the same curve. Both loops create children of this component's node and append handles to
 * pieces_, so the kMaxPieces cap covers strips and rows together, and strips use it up first.
 */
#include "engine/data/SplineGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/ContentSources.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "engine/spline/Spline.h"
#include "engine/spline/SplinePlacement.h"

namespace engine {

namespace {

// `to` of 0 or less counts back from the end.
float EndDistance(float to, float length) {
    // With a length of 100, a `to` of 30 gives 30, a `to` of 0 gives 100 and a `to` of -5 gives
    // 95.
    return to > 0 ? to : length + to;
}

// A curve measured by samples comes out a little short of the length its points were laid
// for; an entry this close to the end still counts.
constexpr float kEndSlack = 0.05f;

// World pose and length of one strip piece, before a strip's own offset and size are applied.
struct Span {
    Vec3 position;
    Quat rotation;
    float length;
};

}  // namespace

// ---- SplineGeometry ----

void SplineGeometry::Strip::Fields(FieldVisitor& v) {
    v("name", name);
    v("material", material);
    v("lateral", lateral);
    v("height", height);
    v("size", size);
    v("length", length);
    v("overlap", overlap);
    v("collider", collider);
    v("castShadows", castShadows);
    v("layer", layer);
}

void SplineGeometry::Row::Fields(FieldVisitor& v) {
    v("name", name);
    v("piece", piece);
    v("mesh", mesh);
    v("material", material);
    v("scale", scale);
    v("every", every);
    v("from", from);
    v("to", to);
    v("lanes", lanes);
    v("places", places);
    v("height", height);
    v("turn", turn);
    v("collider", collider);
    v("castShadows", castShadows);
    v("layer", layer);
}

void SplineGeometry::Fields(FieldVisitor& v) {
    v("spline", spline);
    v("pieceLength", pieceLength);
    v("from", from);
    v("to", to);
    v("strips", strips);
    v("rows", rows);
    // The same list is walked to write and clone live objects; the checks below are for incoming
    // data.
    if (!v.IsReading()) return;
    // Written as a negated >= so that NaN is refused along with negative numbers.
    if (!(pieceLength >= 0)) v.Fail("pieceLength must be 0 (a piece per span) or more");
    for (const Row& row : rows)
        if (!(row.every >= 0)) v.Fail("row \"" + row.name + "\": every must be 0 (once) or more");
    for (const Row& row : rows)
        if (row.places.size() > static_cast<size_t>(kMaxPieces))
            v.Fail("row \"" + row.name + "\": more than " + std::to_string(kMaxPieces) + " places");
}

Spline* SplineGeometry::GetSpline() const {
    if (Spline* s = spline.Get()) return s;
    return Object().GetComponent<Spline>();
}

std::vector<SceneObject*> SplineGeometry::Markers() const {
    std::vector<SceneObject*> out;
    for (const auto& m : markers_)
        if (SceneObject* o = m.Get()) out.push_back(o);
    return out;
}

void SplineGeometry::Awake() {
    if (built_) return;
    // Set before Build runs and kept even when no spline is found, so a later wake does not try
    // again.
    built_ = true;
    Build();
}

void SplineGeometry::Build() {
    const Spline* curve = GetSpline();
    if (!curve) {
        // A component with nothing to lay may go without a spline in silence.
        if (!strips.empty() || !rows.empty())
            Log::Error(MessagePrefix() + "no spline to follow (set spline or add a Spline); nothing built");
        return;
    }
    const float length = curve->Length();
    World& world = GetWorld();
    const SceneNode& curveNode = curve->Node();
    bool full = false;

    // Called once per strip or row, outside the piece loops, so a wrong layer name is not logged
    // again for each piece.
    auto layerOf = [&](const std::string& name, const std::string& what) {
        if (name.empty()) return Object().Layer();
        const int layer = Layers::NameToLayer(name);
        if (layer >= 0) return layer;
        Log::Error(MessagePrefix() + what + ": no layer named \"" + name + "\"; the object's layer is used");
        return Object().Layer();
    };
    // Asked before each piece is made. `full` keeps the message to one, and the row loop reads it
    // to stop early.
    auto room = [&]() {
        if (pieces_.size() < static_cast<size_t>(kMaxPieces)) return true;
        if (!full)
            Log::Error(MessagePrefix() + "more than " + std::to_string(kMaxPieces) +
                       " pieces; the rest are not built");
        full = true;
        return false;
    };
    auto addMesh = [](SceneObject& o, const std::string& mesh, const std::shared_ptr<Material>& material,
                      bool castShadows) {
        auto& renderer = o.AddComponent<MeshRenderer>();
        renderer.mesh = mesh;
        renderer.castShadows = castShadows;
        if (material) renderer.SetSharedMaterials({material});
    };

    // Strip pieces: one pose and length per piece, shared by every strip.
    std::vector<Span> spans;
    if (pieceLength > 0) {
        const float end = EndDistance(to, length);
        // Counted in float and capped before it becomes a whole number: the data may be absurd.
        const float steps = std::floor((end + kEndSlack - from) / pieceLength);
        // With length 100, from 0, to 0 and pieceLength 10, steps is 10 and count is 11: samples
        // at 0, 10 and so on to 100. The cap leaves one span more than kMaxPieces, so room() still
        // meets the excess and reports it. Negative or NaN steps give no spans.
        const int count = steps >= 0 ? static_cast<int>(std::min(steps, float(kMaxPieces))) + 1 : 0;
        for (int i = 0; i < count; ++i) {
            const SplineSample s = SampleExtended(*curve, from + pieceLength * static_cast<float>(i));
            spans.push_back({s.position, s.rotation, pieceLength});
        }
    } else {
        // Between control points, on the chord: straight pieces whose ends meet the curve.
        const std::vector<Vec3>& points = curve->Points();
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const Vec3 a = curveNode.TransformPoint(points[i]);
            const Vec3 b = curveNode.TransformPoint(points[i + 1]);
            const float chord = glm::length(b - a);
            // Coinciding control points give no direction, and dividing by their chord would be a
            // division by about zero.
            if (chord < 1e-5f) continue;
            spans.push_back({(a + b) * 0.5f, LookRotation((b - a) / chord), chord});
        }
    }
    for (const Strip& strip : strips) {
        const int layer = layerOf(strip.layer, "strip \"" + strip.name + "\"");
        for (const Span& span : spans) {
            if (!room()) break;
            SceneObject& o = world.CreateObject(strip.name, &Node());
            o.SetLayer(layer);
            // The offset is turned by the span's rotation, so lateral and height follow the
            // curve's frame and not the world axes.
            const Vec3 at = span.position + span.rotation * Vec3(strip.lateral, strip.height, 0);
            o.Node().SetPositionAndRotation(at, span.rotation);
            // A strip's own length wins and ignores overlap; otherwise a span of 10 with an
            // overlap of 0.2 gives a piece 10.2 long.
            const float along = strip.length > 0 ? strip.length : span.length + strip.overlap;
            o.Node().SetLocalScale({strip.size.x, strip.size.y, along});
            addMesh(o, "Cube", strip.material, strip.castShadows);
            if (strip.collider) o.AddComponent<BoxCollider>();
            pieces_.emplace_back(&o);
        }
    }

    for (const Row& row : rows) {
        // Each entry: distance, lane, size (times `scale`), turn (on top of the row's).
        std::vector<Vec4> entries;
        if (!row.places.empty()) {
            entries = row.places;
        } else if (!row.lanes.empty()) {
            const float end = EndDistance(row.to, length);
            // With every 10 and a measured length of 99.98, the slack moves the bound to 100.03,
            // so the entry at 100 is kept.
            for (float d = row.from; d <= end + kEndSlack; d += row.every) {
                for (float lane : row.lanes)
                    entries.emplace_back(d, lane, 1, 0);
                // At `every` 0 the distance would not advance, so one pass is made. Stopping just
                // past kMaxPieces bounds the list yet leaves enough entries for room() to report.
                if (row.every <= 0 || entries.size() > static_cast<size_t>(kMaxPieces)) break;
            }
        }
        const int layer = layerOf(row.layer, "row \"" + row.name + "\"");
        for (const Vec4& entry : entries) {
            if (!room()) break;
            const SplineSample s = SampleExtended(*curve, entry.x);
            const Vec3 at = s.position + s.rotation * Vec3(entry.y, row.height, 0);
            // A row turn of 90 and an entry turn of 15 make 105 degrees, applied within the
            // curve's frame at that distance.
            const Quat rotation = s.rotation * EulerToQuat({0, row.turn + entry.w, 0});
            const Vec3 scale = row.scale * entry.z;
            SceneObject* o = nullptr;
            if (row.piece) {
                o = world.Instantiate(*row.piece, at, rotation, &Node());
                if (!o) continue;
                // Multiplied into the template's own scale: an authored 2 with a row scale of 1
                // and an entry size of 1.5 gives 3. The row's layer, material and collider
                // settings apply only in the branch below.
                o->Node().SetLocalScale(o->Node().LocalScale() * scale);
            } else {
                o = &world.CreateObject(row.name, &Node());
                o->SetLayer(layer);
                o->Node().SetPositionAndRotation(at, rotation);
                o->Node().SetLocalScale(scale);
                if (row.mesh.empty()) {
                    // A marker is listed here and in pieces_, so it counts towards the cap too.
                    markers_.emplace_back(o);
                } else {
                    addMesh(*o, row.mesh, row.material, row.castShadows);
                    if (row.collider) o->AddComponent<BoxCollider>();
                }
            }
            pieces_.emplace_back(o);
        }
        if (full) break;
    }
    if (ContentSources::Recording()) {
        const std::string by = "SplineGeometry on \"" + Object().Name() + "\"";
        for (const auto& piece : pieces_)
            if (const SceneObject* o = piece.Get()) ContentSources::NoteGenerated(*o, by);
    }
}

}  // namespace engine
