/*
 * Checks the pieces that spline components lay along a curve, by building objects in a World from
 * JSON templates or by hand and reading their nodes back. Build parses the text and instantiates
 * it; when it returns, the pieces already hang under the spline's object, where Named picks them
 * out by name. Expected numbers come from simple curves worked by hand or from Spline::Evaluate.
 * The log is shared by the whole process, so the fixture empties it before and after a test, and
 * tests that provoke several messages empty it in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/SplineGeometry.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "engine/spline/Spline.h"
#include "engine/spline/SplinePlacement.h"

using namespace engine;

namespace {

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Heading in degrees, measured from +z towards +x: a node facing +z gives 0 and one facing +x
// gives 90. The factor is 180 / pi, and the result lies between -180 and 180.
float Yaw(const SceneNode& n) {
    const Vec3 f = n.Forward();
    return std::atan2(f.x, f.z) * 57.2957795f;
}

class SplineGeometryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Component types must be registered before any template text that names them is parsed.
        RegisterEngineComponents();
        Log::Clear();
    }
    void TearDown() override { Log::Clear(); }

    SceneObject* Build(const std::string& json, Vec3 at = Vec3(0), Quat turn = Quat(1, 0, 0, 0)) {
        auto t = Template::FromText(json, "test");
        // EXPECT rather than ASSERT, because gtest's fatal checks work just in functions that
        // return void. On a parse failure the caller gets null, so callers assert on the result
        // before using it.
        EXPECT_TRUE(t) << Log::Text();
        return t ? world.Instantiate(*t, at, turn) : nullptr;
    }
    // Looks at direct children alone and keeps their order, so an index into the result is the
    // order in which the matching pieces were added.
    static std::vector<SceneObject*> Named(const SceneObject& root, const std::string& name) {
        std::vector<SceneObject*> out;
        for (const SceneNode* c : root.Node().Children())
            if (c->Object().Name() == name) out.push_back(&const_cast<SceneNode*>(c)->Object());
        return out;
    }
    World world;
};

// A right-angle corner: 10 m north, then 10 m east.
std::string Corner(const std::string& fields) {
    // The caller's text is pasted in as the inside of the fields object, so it comes without outer
    // braces. The tail then closes the fields, the component, the list, the root and the document.
    return std::string(R"({"root": {"name": "Road", "components": [
        {"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 10], [10, 0, 10]]}},
        {"type": "SplineGeometry", "fields": {)") +
           fields + "}}]}}";
}

TEST_F(SplineGeometryTest, AStripWithoutPieceLengthLaysOneBoxPerSpanOnItsChord) {
    SceneObject* road = Build(Corner(R"("strips": [
        {"name": "Kerb", "lateral": 2, "height": 0.1, "size": [0.5, 0.2], "overlap": 0.6,
         "collider": true, "layer": "Ground"},
        {"name": "Dash", "size": [0.3, 0.02], "length": 4, "castShadows": false}])"));
    ASSERT_TRUE(road);
    EXPECT_TRUE(Log::Lines().empty()) << Log::Text();
    const auto kerbs = Named(*road, "Kerb");
    // Three points make two spans, hence two pieces for each strip.
    ASSERT_EQ(kerbs.size(), 2u);
    // Right of the first span (heading north) is east; right of the second (heading east) is south.
    ExpectNear(kerbs[0]->Node().Position(), {2, 0.1f, 5});
    // The middle of the second chord is (5, 0, 10); 2 m to the right, which is south here, gives z
    // = 8, and the height gives y = 0.1.
    ExpectNear(kerbs[1]->Node().Position(), {5, 0.1f, 8});
    EXPECT_NEAR(Yaw(kerbs[1]->Node()), 90, 1e-2);
    // Width and height come from size; the length is the 10 m chord plus the 0.6 overlap.
    ExpectNear(kerbs[0]->Node().LocalScale(), {0.5f, 0.2f, 10.6f});
    EXPECT_EQ(kerbs[0]->Layer(), Layers::NameToLayer("Ground"));
    EXPECT_TRUE(kerbs[0]->GetComponent<BoxCollider>());
    EXPECT_TRUE(kerbs[0]->GetComponent<MeshRenderer>()->castShadows);
    EXPECT_EQ(kerbs[0]->GetComponent<MeshRenderer>()->mesh, "Cube");

    const auto dashes = Named(*road, "Dash");
    ASSERT_EQ(dashes.size(), 2u);
    // A length of its own replaces the 10 m chord, so the dash is 4 m long and leaves gaps.
    ExpectNear(dashes[1]->Node().LocalScale(), {0.3f, 0.02f, 4});
    EXPECT_FALSE(dashes[1]->GetComponent<BoxCollider>());
    EXPECT_FALSE(dashes[1]->GetComponent<MeshRenderer>()->castShadows);
    // Without a layer name a piece takes the layer of the object that carries the geometry.
    EXPECT_EQ(dashes[1]->Layer(), road->Layer());
}

TEST_F(SplineGeometryTest, PiecesAtALengthRunFromTheStartBeforeTheCurveToACountBackFromTheEnd) {
    // A straight 20 m curve; pieces every 4 m from 2 m before it to 5 m short of its end.
    SceneObject* road = Build(R"({"root": {"components": [
        {"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 20]]}},
        {"type": "SplineGeometry", "fields": {"pieceLength": 4, "from": -2, "to": -5,
         "strips": [{"name": "Road", "size": [8, 0.2], "overlap": 0.15}]}}]}})",
                              Vec3(3, 0, 0), EulerToQuat({0, 90, 0}));
    ASSERT_TRUE(road);
    const auto pieces = Named(*road, "Road");
    // A negative "to" counts back from the end, 20 - 5 = 15, so the next piece at 18 is left out.
    // A negative "from" is a real distance before the start.
    ASSERT_EQ(pieces.size(), 5u);  // at -2, 2, 6, 10, 14
    // The chunk is turned to face east: the curve runs along +x from x = 3.
    ExpectNear(pieces[0]->Node().Position(), {1, 0, 0});
    // Pieces sit at their own distance: 3 + 14 = 17 along x, just as the first sits at 3 - 2 = 1.
    ExpectNear(pieces[4]->Node().Position(), {17, 0, 0});
    ExpectNear(pieces[4]->Node().LocalScale(), {8, 0.2f, 4.15f});
}

TEST_F(SplineGeometryTest, RowsRepeatAlongTheCurveLaneByLaneAndBareRowsAreMarkers) {
    SceneObject* road = Build(Corner(R"("rows": [
        {"name": "Place", "every": 5, "from": 2.5, "to": -2.5, "lanes": [-3, 3]},
        {"name": "Post", "mesh": "Cylinder", "every": 0, "from": 10, "lanes": [4], "height": 1,
         "scale": [0.2, 1, 0.2], "collider": true}])"));
    ASSERT_TRUE(road);
    auto* geometry = road->GetComponent<SplineGeometry>();
    const auto markers = geometry->Markers();
    // 2.5, 7.5, 12.5, 17.5 along a curve a little under 20 m long, left lane then right.
    ASSERT_EQ(markers.size(), 8u);
    const Spline& curve = *road->GetComponent<Spline>();
    // Markers come entry by entry with the lanes inside: i = 5 is entry 2, at 12.5 m, in the right
    // lane. The lane offset turns with the curve, so it is rotated before it is added.
    for (size_t i = 0; i < markers.size(); ++i) {
        const SplineSample s = curve.Evaluate(2.5f + 5.0f * static_cast<float>(i / 2));
        const float lane = i % 2 ? 3.0f : -3.0f;
        ExpectNear(markers[i]->Node().Position(), s.position + s.rotation * Vec3(lane, 0, 0));
    }
    const auto posts = Named(*road, "Post");
    // A spacing of 0 means a single entry at "from", not an endless row.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NEAR(posts[0]->Node().Position().y, 1, 1e-3);
    EXPECT_TRUE(posts[0]->GetComponent<BoxCollider>());
    EXPECT_EQ(posts[0]->GetComponent<MeshRenderer>()->mesh, "Cylinder");
    // Pieces holds the markers too: 8 of them plus the post.
    EXPECT_EQ(geometry->Pieces().size(), 9u);
}

TEST_F(SplineGeometryTest, ARowOfATemplateInstancesItAtEachEntryScaled) {
    auto tree = Template::FromText(R"({"root": {"name": "Tree", "node": {"scale": 2},
        "children": [{"name": "Crown"}]}})",
                                   "tree");
    ASSERT_TRUE(tree);
    SceneObject& road = world.CreateObject("Road");
    // Kept inactive while the components are filled in, so that the geometry builds on activation,
    // when the spline has its points and the rows are present.
    road.SetActive(false);
    road.AddComponent<Spline>().SetPoints({{0, 0, 0}, {0, 0, 30}});
    auto& geometry = road.AddComponent<SplineGeometry>();
    SplineGeometry::Row row;
    row.piece = tree;
    row.every = 10;
    row.lanes = {6};
    row.turn = 90;
    row.scale = {1, 1.5f, 1};
    geometry.rows.push_back(row);
    SplineGeometry::Row scattered;
    scattered.name = "Scattered";
    scattered.piece = tree;
    // The four numbers are distance, lane, size and turn in degrees.
    scattered.places = {{25, -8, 0.5f, 30}, {5, 9, 1, 0}};
    geometry.rows.push_back(scattered);
    road.SetActive(true);
    const auto trees = Named(road, "Tree");
    // Every 10 m over 30 m gives 0, 10, 20 and 30, both ends included, and the two places make
    // six. Instances keep the template's name, even in the row called "Scattered".
    ASSERT_EQ(trees.size(), 6u);
    ExpectNear(trees[3]->Node().Position(), {6, 0, 30});
    // The row's scale multiplies the template's own: 2 x (1, 1.5, 1).
    ExpectNear(trees[3]->Node().LocalScale(), {2, 3, 2});
    EXPECT_NEAR(Yaw(trees[0]->Node()), 90, 1e-2);
    EXPECT_TRUE(trees[0]->Node().FindChild("Crown"));
    // Placed one by one, in the order written, each with its own size and turn.
    const auto& pieces = geometry.Pieces();
    ASSERT_EQ(pieces.size(), 6u);
    ExpectNear(pieces[4]->Node().Position(), {-8, 0, 25});
    // The template's scale of 2 times the place's size of 0.5.
    ExpectNear(pieces[4]->Node().LocalScale(), {1, 1, 1});
    EXPECT_NEAR(Yaw(pieces[4]->Node()), 30, 1e-2);
    ExpectNear(pieces[5]->Node().Position(), {9, 0, 5});
    geometry.Awake();  // built once
    EXPECT_EQ(Named(road, "Tree").size(), 6u);
}

TEST_F(SplineGeometryTest, BadSettingsAreReportedNotBuilt) {
    // These two settings are refused while parsing, so there is no template to instantiate. The
    // cases further down parse and are reported when built.
    EXPECT_FALSE(Template::FromText(Corner(R"("pieceLength": -1)"), "bad"));
    EXPECT_FALSE(Template::FromText(Corner(R"("rows": [{"every": -2}])"), "bad"));
    Log::Clear();
    SceneObject* lonely = Build(R"({"root": {"components": [{"type": "SplineGeometry",
        "fields": {"strips": [{"name": "Road"}]}}]}})");
    ASSERT_TRUE(lonely);
    EXPECT_NE(Log::Text().find("no spline to follow"), std::string::npos) << Log::Text();
    Log::Clear();
    SceneObject* road = Build(Corner(R"("strips": [{"name": "Road", "layer": "Nowhere"}])"));
    ASSERT_TRUE(road);
    EXPECT_NE(Log::Text().find("no layer named \"Nowhere\""), std::string::npos) << Log::Text();
    // An unknown layer costs a message but not the pieces: both spans are still laid.
    EXPECT_EQ(Named(*road, "Road").size(), 2u);
    Log::Clear();
    // These settings ask for about 1e15 strip pieces, and for a row that steps billions of times
    // while its empty lane list yields no piece. Building has to stop at the cap and still return.
    SceneObject* endless = Build(Corner(R"("pieceLength": 1e-6, "to": 1e9, "strips": [{"name": "Road"}],
        "rows": [{"name": "Post", "every": 1e-9, "lanes": []}])"));
    ASSERT_TRUE(endless);
    EXPECT_EQ(endless->GetComponent<SplineGeometry>()->Pieces().size(),
              static_cast<size_t>(SplineGeometry::kMaxPieces));
    EXPECT_NE(Log::Text().find("more than 20000 pieces"), std::string::npos) << Log::Text();
}

TEST_F(SplineGeometryTest, APlacementStandsAtItsDistanceAndLaneAndReportsOnePastTheEnd) {
    SceneObject* track = Build(R"({"root": {"name": "Track", "components": [
        {"type": "Spline", "fields": {"points": [[0, 0, 0], [0, 0, 10], [10, 0, 10]]}}],
        "children": [
          {"name": "Gate", "components": [{"type": "SplinePlacement", "fields": {"distance": 5, "lane": -1, "height": 2}}]},
          {"name": "Turned", "components": [{"type": "SplinePlacement", "fields": {"distance": 5, "turn": 90}}]},
          {"name": "Finish", "components": [{"type": "SplinePlacement", "fields": {"distance": 0, "fromEnd": true}}]},
          {"name": "Rock", "node": {"rotation": [0, 30, 0]},
           "components": [{"type": "SplinePlacement", "fields": {"distance": 5, "lane": 8, "alongCurve": false}}]},
          {"name": "Lost", "components": [{"type": "SplinePlacement", "fields": {"distance": 40}}]}]}})");
    ASSERT_TRUE(track);
    // Dereferences the lookup directly, so a name that is not in the template above would crash
    // the test rather than fail it.
    auto at = [&](const char* name) -> SceneNode& { return *track->Node().FindChild(name); };
    const Spline& curve = *track->GetComponent<Spline>();
    const SplineSample five = curve.Evaluate(5);
    ExpectNear(at("Gate").Position(), five.position + five.rotation * Vec3(-1, 2, 0));
    EXPECT_NEAR(Yaw(at("Gate")), std::atan2(five.tangent.x, five.tangent.z) * 57.2957795f, 1e-2);
    // The turn is added to the curve's heading, not used in place of it.
    EXPECT_NEAR(Yaw(at("Turned")), Yaw(at("Gate")) + 90, 1e-2);
    ExpectNear(at("Finish").Position(), {10, 0, 10});
    EXPECT_NEAR(Yaw(at("Rock")), 30, 1e-2);
    // With alongCurve off the node keeps its own 30 degree rotation, yet the lane is still
    // measured across the curve.
    ExpectNear(at("Rock").Position(), five.position + five.rotation * Vec3(8, 0, 0));
    const std::string log = Log::Text();
    EXPECT_NE(log.find("SplinePlacement on \"Lost\": distance 40.00 is past the end of its spline"),
              std::string::npos)
        << log;
    // A placement within the curve must not be reported along with the lost one.
    EXPECT_EQ(log.find("\"Gate\""), std::string::npos) << log;
}

}  // namespace
