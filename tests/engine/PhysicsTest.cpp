/*
 * Builds small scenes and checks what the physics world makes of them: contact callbacks, ray and
 * overlap queries, the motion of bodies, warnings about bad values, and bit for bit repeatability.
 * The PhysicsTest fixture owns a World whose fixed step equals the frame length, so frame counts
 * turn directly into simulated time. Tests change nodes, colliders and bodies between frames, and
 * ContactLog components turn the resulting callbacks into short strings. Those strings are mostly
 * compared as whole lists, so a missing, repeated or misordered callback fails. Parameter suites
 * reuse the fixture to run one scenario over a table of named cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Serves as both the fixed step and the frame length, so a frame runs one physics step unless a
// test changes the step. At 5 m/s a body covers 5 * 0.02 = 0.1 per frame.
constexpr float kDt = 0.02f;

// Records the contact callbacks its object receives.
class ContactLog : public Behaviour {
    ENGINE_COMPONENT(ContactLog, "ContactLog")
  public:
    struct Entry {
        std::string what;  // "enter:Other", "exit:Other", "hit:Other"
        int64_t frame;
        // Left empty for trigger callbacks, which hand over just the other collider.
        Collision collision;
    };
    std::vector<Entry> entries;
    std::vector<std::string>* copyTo = nullptr;  // outlives the log when its object is destroyed
    // Runs inside the callback, after the entry is stored, so a test can change the world while
    // contacts are still being reported.
    std::function<void(const Collision&)> onCollision;

    void OnTriggerEnter(Collider& other) override { Add("enter:", other, {}); }
    void OnTriggerExit(Collider& other) override { Add("exit:", other, {}); }
    void OnCollisionEnter(const Collision& c) override {
        // The collider in the report is the one on the other side, so the text names what was hit
        // and not the object holding this log.
        Add("hit:", *c.collider, c);
        if (onCollision) onCollision(c);
    }
    std::vector<std::string> What() const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.what);
        return out;
    }

  private:
    void Add(const char* kind, Collider& other, const Collision& c) {
        // The frame number is read at the moment of the callback, which lets a test check that an
        // event came in the exact step it was due.
        entries.push_back({kind + other.Object().Name(), GetWorld().GetClock().frameCount, c});
        if (copyTo) copyTo->push_back(entries.back().what);
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    // Without this the world would keep its own step length and the expected numbers, which are
    // worked out from kDt, would not hold.
    void SetUp() override { world.GetClock().fixedDeltaTime = kDt; }

    // The parent is attached first and the position set afterwards through SetPosition, so pos is
    // a world position even for a child. A wheel made at y = 1.5 under a cart at y = 2 hangs 0.5
    // below it.
    SceneObject& Object(const std::string& name, const Vec3& pos, SceneNode* parent = nullptr) {
        SceneObject& o = world.CreateObject(name, parent);
        o.Node().SetPosition(pos);
        return o;
    }
    // The size gives full edge lengths: a box of height 1 centred at y = -0.5 has its top at 0.
    SceneObject& Box(const std::string& name, const Vec3& pos, const Vec3& size,
                     SceneNode* parent = nullptr) {
        SceneObject& o = Object(name, pos, parent);
        o.AddComponent<BoxCollider>().SetSize(size);
        return o;
    }
    SceneObject& Ball(const std::string& name, const Vec3& pos, float radius, SceneNode* parent = nullptr) {
        SceneObject& o = Object(name, pos, parent);
        o.AddComponent<SphereCollider>().SetRadius(radius);
        return o;
    }
    // A floor whose top is at y = 0.
    SceneObject& Floor() { return Box("Floor", Vec3(0, -0.5f, 0), Vec3(20, 1, 20)); }
    // Zero is a valid count; the trigger pass cases use it to skip their lead-in.
    void Frames(int n) { world.StepFrames(n, kDt); }

    World world;
    // Initialised from world, so it must stay declared after it: members are set up in declaration
    // order.
    PhysicsWorld& physics = world.System<PhysicsWorld>();
};

// ---- triggers ----

struct TriggerPass {
    const char* name;
    bool kinematic;
    bool ballIsTrigger;  // a trigger on the moving body passing a solid static box
    // The ball stands a few steps with no body first: its collider is then found a body while
    // the world runs, and must follow the body within the step from then on.
    bool bodyLater = false;
};

// GoogleTest calls this by argument type, so a failing case is shown by name. The other parameter
// types below have one for the same purpose.
void PrintTo(const TriggerPass& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds GetParam() without bringing in a second ::testing::Test base, which the
// fixture already has.
class TriggerPassTest : public PhysicsTest, public ::testing::WithParamInterface<TriggerPass> {};

TEST_P(TriggerPassTest, ReportsEnterOnceAndExitOnceExactlyWhenShapesOverlap) {
    // A unit trigger box at the origin; a sphere of radius 0.25 passes along x at 5 m/s.
    SceneObject& gate = Box("Gate", Vec3(0), Vec3(1));
    // Exactly one collider of the pair is a trigger: with the ball as trigger, the gate becomes a
    // solid static box.
    gate.GetComponent<BoxCollider>()->SetTrigger(!GetParam().ballIsTrigger);
    auto& gateLog = gate.AddComponent<ContactLog>();
    SceneObject& ball = Ball("Ball", Vec3(-2, 0, 0), 0.25f);
    ball.GetComponent<Collider>()->SetTrigger(GetParam().ballIsTrigger);
    // The lead-in frames count on the world's clock, so the same number is added to the expected
    // frames at the end.
    const int before = GetParam().bodyLater ? 3 : 0;
    Frames(before);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetKinematic(GetParam().kinematic);
    if (!GetParam().kinematic) body.SetVelocity(Vec3(5, 0, 0));
    auto& ballLog = ball.AddComponent<ContactLog>();

    std::vector<bool> overlapping;  // per frame, from the ball's pose after the frame
    for (int frame = 1; frame <= 40; ++frame) {
        // A kinematic ball is placed by hand at the spot the dynamic one reaches by its velocity,
        // 0.1 further each frame, so both kinds share one set of expectations.
        if (GetParam().kinematic) ball.Node().SetPosition(Vec3(-2 + 0.1f * static_cast<float>(frame), 0, 0));
        Frames(1);
        // The shapes touch while the centre is within 0.5 (half the gate) + 0.25 (the radius) of
        // the origin. From x = -2 that first holds at frame 13 (x = -0.7) and stops at frame 28 (x
        // = 0.8).
        overlapping.push_back(std::fabs(ball.Node().Position().x) <= 0.75f);
    }
    const auto firstIn = std::find(overlapping.begin(), overlapping.end(), true) - overlapping.begin();
    // The search for the way out starts at the first overlap, or the frames before the gate would
    // count as outside. If the ball never got in, both searches end at 40 and the assertion below
    // fails.
    const auto firstOut =
        std::find(overlapping.begin() + firstIn, overlapping.end(), false) - overlapping.begin();
    ASSERT_LT(firstOut, 40) << "the ball never left the gate";

    EXPECT_EQ(gateLog.What(), (std::vector<std::string>{"enter:Ball", "exit:Ball"}));
    EXPECT_EQ(ballLog.What(), (std::vector<std::string>{"enter:Gate", "exit:Gate"}));
    ASSERT_EQ(gateLog.entries.size(), 2u);
    // Index 0 of the vector is frame 1, hence the + 1. With no lead-in the enter is due at 12 + 1
    // = 13 and the exit at 27 + 1 = 28; three lead-in frames make that 16 and 31.
    EXPECT_EQ(gateLog.entries[0].frame, before + firstIn + 1);
    EXPECT_EQ(gateLog.entries[1].frame, before + firstOut + 1);
    // Forty frames of 0.1 from -2 end at 2. A ball slowed or deflected by the trigger would stop
    // elsewhere.
    EXPECT_NEAR(ball.Node().Position().x, 2.0f, 0.01f) << "a trigger must not push";
}

// The four pairings of a dynamic or kinematic body with gate or ball as the trigger, then the two
// with the ball as trigger again, where the body arrives late.
INSTANTIATE_TEST_SUITE_P(Physics, TriggerPassTest,
                         ::testing::Values(TriggerPass{"Dynamic", false, false},
                                           TriggerPass{"Kinematic", true, false},
                                           TriggerPass{"TriggerOnDynamic", false, true},
                                           TriggerPass{"TriggerOnKinematic", true, true},
                                           TriggerPass{"TriggerOnDynamicGivenLater", false, true, true},
                                           TriggerPass{"TriggerOnKinematicGivenLater", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body of one or two parts passes a trigger box; each part enters and leaves once. The
// relative motion is the same whether the body moves or the trigger moves over it asleep.
enum class PassMotion { Kinematic, Dynamic, TriggerOverSleepingBody };

struct CompoundPass {
    const char* name;
    bool spheres;  // parts are spheres of radius 0.2, else boxes of 0.4
    int parts;     // at local z 0 and 1
    float yaw;     // degrees, of every part
    PassMotion motion;
};

void PrintTo(const CompoundPass& c, std::ostream* os) {
    *os << c.name;
}

class CompoundPassTest : public PhysicsTest, public ::testing::WithParamInterface<CompoundPass> {};

TEST_P(CompoundPassTest, EveryPartEntersAndLeavesTheTrigger) {
    const CompoundPass& c = GetParam();
    // The zone spans z = 4.5 to 5.5, well ahead of both parts at the start.
    SceneObject& zone = Box("Zone", Vec3(0, 0, 5), Vec3(1));
    zone.GetComponent<Collider>()->SetTrigger(true);
    auto& zoneLog = zone.AddComponent<ContactLog>();
    SceneObject& car = Object("Car", Vec3(0));
    auto& body = car.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetKinematic(c.motion == PassMotion::Kinematic);
    for (int i = 0; i < c.parts; ++i) {
        const std::string name = "Part" + std::to_string(i);
        const Vec3 at(0, 0, static_cast<float>(i));
        // The car stands at the origin, so the world position given here is also the part's local
        // one.
        SceneObject& part =
            c.spheres ? Ball(name, at, 0.2f, &car.Node()) : Box(name, at, Vec3(0.4f), &car.Node());
        // Each part turns about its own centre, so a yaw changes how it meets the zone but not
        // where it sits.
        part.Node().SetLocalEulerAngles(Vec3(0, c.yaw, 0));
    }
    // 0.25 / 0.02 = 12.5 m/s, which is the same 0.25 per frame the kinematic case moves by hand.
    if (c.motion == PassMotion::Dynamic) body.SetVelocity(Vec3(0, 0, 0.25f / kDt));
    if (c.motion == PassMotion::TriggerOverSleepingBody) {
        // One frame lets the body enter the world before it is put to sleep.
        Frames(1);
        body.Sleep();
    }
    // Twenty-nine frames of 0.25 add up to 7.25. The rear part, which starts at z = 0, is then
    // beyond 5.5 + 0.2 and has left the zone, even when its box is yawed.
    for (int frame = 1; frame < 30; ++frame) {
        const float step = 0.25f * static_cast<float>(frame);
        if (c.motion == PassMotion::Kinematic) car.Node().SetPosition(Vec3(0, 0, step));
        // The zone comes towards the parts by the same step, so the distance between them is that
        // of the other cases at every frame.
        if (c.motion == PassMotion::TriggerOverSleepingBody) zone.Node().SetPosition(Vec3(0, 0, 5 - step));
        Frames(1);
    }
    if (c.motion == PassMotion::TriggerOverSleepingBody) {
        // Were the body woken on the way, this case would no longer cover a trigger crossing a
        // sleeping body.
        EXPECT_TRUE(body.IsSleeping());
    }
    // Part1 rides 1 ahead of Part0 and so enters first. A part overlaps the zone over 1 + 0.4 =
    // 1.4 of travel, more than the gap of 1, so Part0 is in before Part1 is out.
    const std::vector<std::string> expected =
        c.parts == 1 ? std::vector<std::string>{"enter:Part0", "exit:Part0"}
                     : std::vector<std::string>{"enter:Part1", "enter:Part0", "exit:Part1", "exit:Part0"};
    EXPECT_EQ(zoneLog.What(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, CompoundPassTest,
    ::testing::Values(CompoundPass{"TwoBoxesKinematic", false, 2, 0, PassMotion::Kinematic},
                      CompoundPass{"TwoBoxesDynamic", false, 2, 0, PassMotion::Dynamic},
                      CompoundPass{"TwoBoxesAsleep", false, 2, 0, PassMotion::TriggerOverSleepingBody},
                      CompoundPass{"TwoSpheresAsleep", true, 2, 0, PassMotion::TriggerOverSleepingBody},
                      CompoundPass{"RotatedBox", false, 1, 10, PassMotion::Kinematic}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- collisions ----

TEST_F(PhysicsTest, BallLandingOnBoxReportsOneCollisionWithItsContactPoint) {
    SceneObject& floor = Box("Floor", Vec3(0, -0.5f, 0), Vec3(4, 1, 4));
    auto& floorLog = floor.AddComponent<ContactLog>();
    floorLog.SetEnabled(false);  // contact callbacks reach disabled behaviours too
    // The underside starts at 3 - 0.5 = 2.5 above the floor, the height used for the impact speed
    // below.
    SceneObject& ball = Ball("Ball", Vec3(0.3f, 3, -0.2f), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    auto& ballLog = ball.AddComponent<ContactLog>();
    Frames(150);  // lands after about 0.64 s, then rests

    // The ball rests on the floor for most of the 150 frames, yet each side holds one entry: a
    // collision is reported when contact begins, not while it lasts.
    ASSERT_EQ(ballLog.What(), (std::vector<std::string>{"hit:Floor"}));
    ASSERT_EQ(floorLog.What(), (std::vector<std::string>{"hit:Ball"}));
    const Collision& seenByBall = ballLog.entries[0].collision;
    ASSERT_FALSE(seenByBall.contacts.empty());
    // The points lie on the floor's surface right below the ball's centre, since the ball drops
    // straight down.
    for (const ContactPoint& p : seenByBall.contacts) {
        EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
        EXPECT_NEAR(p.point.x, 0.3f, 0.05f);
        EXPECT_NEAR(p.point.z, -0.2f, 0.05f);
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f) << "the normal points at the receiver";
        EXPECT_EQ(p.thisCollider, ball.GetComponent<Collider>());
        EXPECT_EQ(p.otherCollider, floor.GetComponent<Collider>());
    }
    // The floor has a collider but no RigidBody, so the report carries no body and Object() has to
    // come from the collider.
    EXPECT_EQ(seenByBall.body, nullptr);
    EXPECT_EQ(&seenByBall.Object(), &floor);
    // Falling 2.5 m: about 7 m/s; the floor is still, so it comes up at the ball.
    EXPECT_NEAR(seenByBall.relativeVelocity.y, std::sqrt(2 * 9.81f * 2.5f), 0.4f);

    // The floor's report mirrors the ball's: the same contacts in the same order with the same
    // separation, while normal and relative velocity are turned round.
    const Collision& seenByFloor = floorLog.entries[0].collision;
    EXPECT_EQ(seenByFloor.body, &body);
    ASSERT_EQ(seenByFloor.contacts.size(), seenByBall.contacts.size());
    for (size_t i = 0; i < seenByFloor.contacts.size(); ++i) {
        const ContactPoint& p = seenByFloor.contacts[i];
        const ContactPoint& q = seenByBall.contacts[i];
        EXPECT_NEAR(p.normal.y, -1.0f, 1e-3f);
        // On the ball's surface: the floor's point moved by the separation along the normal.
        EXPECT_NEAR(p.point.y, q.point.y + q.normal.y * q.separation, 1e-4f);
        EXPECT_EQ(p.separation, q.separation);
    }
    EXPECT_NEAR(seenByFloor.relativeVelocity.y, -seenByBall.relativeVelocity.y, 1e-5f);
    EXPECT_NEAR(ball.Node().Position().y, 0.5f, 0.02f);
}

// Two crates of 1,000 boxes each: uncapped, their compounds meet part pair by part pair (a
// million pairs a step, gigabytes). Capped, the step stays small and the cap is reported once.
TEST_F(PhysicsTest, PartsPerBodyAreCappedAndTheCapIsReported) {
    Log::SetEcho(false);
    // The captured log is shared between tests, and older lines would upset the exact count below.
    Log::Clear();
    Floor();
    for (int k = 0; k < 2; ++k) {
        // The crates start at y = 1 and 2.5. With unit boxes the lower one's top is at 1.5 and the
        // upper one's bottom at 2, so they start apart and meet by falling.
        SceneObject& crate = Object(k ? "Upper" : "Lower", Vec3(0, 1.0f + 1.5f * static_cast<float>(k), 0));
        crate.AddComponent<RigidBody>();
        for (int i = 0; i < 1000; ++i)
            Box("Part", Vec3(0, 1.0f + 1.5f * static_cast<float>(k), 0), Vec3(1), &crate.Node());
    }
    Frames(30);
    // One line for each crate over all 30 steps: the limit is reported once per body and not again
    // with each step.
    EXPECT_EQ(Log::Count(
                  "1000 solid colliders make up this body; only the first 64 take part (the limit per body)"),
              2u)
        << Log::Text();
    // The capped crates still collide: the upper one rests on the lower one.
    EXPECT_GT(world.FindByName("Upper")->Node().Position().y,
              world.FindByName("Lower")->Node().Position().y + 0.5f);
    // The echo setting outlives this test, so it is switched on again for the ones that follow.
    Log::SetEcho(true);
    Log::Clear();
}

// A collider on a child object becomes a part of the body above it. Its contact is reported to the
// child's own object and to the object holding the body, and after detaching it stands alone as a
// static collider.
TEST_F(PhysicsTest, ChildColliderOfBodyReportsToItsObjectAndToTheBodysObject) {
    Floor();
    SceneObject& cart = Box("Cart", Vec3(0, 2, 0), Vec3(1, 0.2f, 1));
    // With rotation frozen the cart can balance on a single ball and the resting heights stay
    // exact.
    cart.AddComponent<RigidBody>().SetConstraints(RigidBodyConstraints::FreezeRotation);
    auto& cartLog = cart.AddComponent<ContactLog>();
    // The wheel's centre is 0.5 below the cart's and its radius is 0.25, so it reaches the floor
    // long before the cart's box, whose half height is 0.1.
    SceneObject& wheel = Ball("Wheel", Vec3(0, 1.5f, 0), 0.25f, &cart.Node());
    auto& wheelLog = wheel.AddComponent<ContactLog>();
    Frames(100);

    ASSERT_EQ(wheelLog.What(), (std::vector<std::string>{"hit:Floor"}));
    ASSERT_EQ(cartLog.What(), (std::vector<std::string>{"hit:Floor"}));
    // Even in the cart's own report the near side is the wheel's collider, the part that really
    // touched.
    EXPECT_EQ(cartLog.entries[0].collision.contacts.at(0).thisCollider, wheel.GetComponent<Collider>());
    EXPECT_EQ(wheel.GetComponent<Collider>()->AttachedBody(), cart.GetComponent<RigidBody>());
    // Resting on the wheel: the wheel's bottom touches the floor.
    EXPECT_NEAR(wheel.Node().Position().y, 0.25f, 0.02f);
    // The cart rests at 0.25 for the wheel's radius plus the 0.5 between the two centres.
    EXPECT_NEAR(cart.Node().Position().y, 0.75f, 0.02f);

    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(Vec3(0, 0.25f, -5), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider, wheel.GetComponent<Collider>());
    EXPECT_EQ(hit.body, cart.GetComponent<RigidBody>());
    // From z = -5 the ray meets the front of the wheel at z = -0.25, which is 4.75 along.
    EXPECT_NEAR(hit.distance, 4.75f, 1e-3f);

    // Taken off the cart, the wheel is a static collider of its own; the cart drops.
    wheel.Node().Detach();
    // Moved aside, so that the cart drops onto the floor and not onto its former wheel.
    wheel.Node().SetPosition(Vec3(3, 0.25f, 0));
    Frames(50);
    EXPECT_EQ(wheel.GetComponent<Collider>()->AttachedBody(), nullptr);
    EXPECT_NEAR(wheel.Node().Position().x, 3.0f, 1e-6f);
    // Without the wheel the cart lies on its own box, half of 0.2 above the floor.
    EXPECT_NEAR(cart.Node().Position().y, 0.1f, 0.02f);
    ASSERT_TRUE(physics.Raycast(Vec3(3, 0.25f, -5), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider, wheel.GetComponent<Collider>());
    EXPECT_EQ(hit.body, nullptr);
}

// A ball dropped on the floor either lands on it or falls through it.
struct FloorCase {
    const char* name;
    // Runs after floor, ball, body and log exist and before the first frame, so the case is in
    // force from the first step.
    std::function<void(PhysicsWorld&, SceneObject& floor, SceneObject& ball)> setup;
    bool lands;
    std::vector<std::string> reports;  // the ball's, when it falls through
};

void PrintTo(const FloorCase& c, std::ostream* os) {
    *os << c.name;
}

class FloorCaseTest : public PhysicsTest, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(FloorCaseTest, BallLandsOrFallsThrough) {
    SceneObject& floor = Floor();
    SceneObject& ball = Ball("Ball", Vec3(0, 2, 0), 0.5f);
    ball.AddComponent<RigidBody>();
    auto& log = ball.AddComponent<ContactLog>();
    GetParam().setup(physics, floor, ball);
    // Two seconds. A ball that meets nothing falls about 19.6 in that time and ends far below the
    // -5 used as the mark for falling through, while one that lands has come to rest.
    Frames(100);
    if (GetParam().lands) {
        EXPECT_NEAR(ball.Node().Position().y, 0.5f, 0.02f);
        EXPECT_EQ(log.What(), (std::vector<std::string>{"hit:Floor"}));
    } else {
        EXPECT_LT(ball.Node().Position().y, -5.0f);
        // A solid floor that is filtered out or switched off sends nothing, but a floor turned
        // into a trigger still reports the ball going in and coming out.
        EXPECT_EQ(log.What(), GetParam().reports);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, FloorCaseTest,
    ::testing::Values(FloorCase{"Plain", [](PhysicsWorld&, SceneObject&, SceneObject&) {}, true, {}},
                      FloorCase{"IgnoredLayers",
                                [](PhysicsWorld& p, SceneObject& floor, SceneObject& ball) {
                                    floor.SetLayer(5);
                                    ball.SetLayer(3);
                                    p.IgnoreLayerCollision(3, 5);
                                },
                                false,
                                {}},
                      FloorCase{"IgnoredThenRestored",
                                [](PhysicsWorld& p, SceneObject& floor, SceneObject& ball) {
                                    floor.SetLayer(5);
                                    ball.SetLayer(3);
                                    // The pair is ignored as (5, 3) and restored as (3, 5), so the
                                    // case also shows that the order of the two layers does not
                                    // matter.
                                    p.IgnoreLayerCollision(5, 3);
                                    p.IgnoreLayerCollision(3, 5, false);
                                },
                                true,
                                {}},
                      FloorCase{"OtherLayersIgnored",
                                [](PhysicsWorld& p, SceneObject& floor, SceneObject& ball) {
                                    floor.SetLayer(5);
                                    ball.SetLayer(3);
                                    // Layer 3 is in the ignored pair but the floor is on 5, so
                                    // this pair must still collide: the filter works on pairs and
                                    // does not switch off a whole layer.
                                    p.IgnoreLayerCollision(3, 4);
                                },
                                true,
                                {}},
                      FloorCase{"DetectCollisionsOff",
                                [](PhysicsWorld&, SceneObject&, SceneObject& ball) {
                                    ball.GetComponent<RigidBody>()->SetDetectCollisions(false);
                                },
                                false,
                                {}},
                      FloorCase{"FloorIsTrigger",
                                [](PhysicsWorld&, SceneObject& floor, SceneObject&) {
                                    floor.GetComponent<Collider>()->SetTrigger(true);
                                },
                                false,
                                {"enter:Floor", "exit:Floor"}},
                      FloorCase{"FloorDisabled",
                                [](PhysicsWorld&, SceneObject& floor, SceneObject&) {
                                    floor.GetComponent<Collider>()->SetEnabled(false);
                                },
                                false,
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each collider of a body meets the floor by its own object's layer, not the body's.
struct PartLayerCase {
    const char* name;
    // The cart's layer applies to the cart's own box alone; the wheel is filtered by wheelLayer
    // even though both belong to one body.
    int cartLayer;
    int wheelLayer;
    int wheelLayerLater;  // set after the cart came to rest; -1: unchanged
    bool compoundFloor;   // the floor is a kinematic body of two boxes
    bool restsOnWheel;    // else on the cart's own box
};

void PrintTo(const PartLayerCase& c, std::ostream* os) {
    *os << c.name;
}

class PartLayerTest : public PhysicsTest, public ::testing::WithParamInterface<PartLayerCase> {};

TEST_P(PartLayerTest, PartsAreFilteredByTheirOwnLayer) {
    const PartLayerCase& c = GetParam();
    // The floor is put on layer 5 in either form, so a part on layer 3 goes through it and a part
    // on layer 0 is held.
    physics.IgnoreLayerCollision(3, 5);
    if (c.compoundFloor) {
        // The two halves meet at x = 0 and the cart comes down at x = -5, in the middle of FloorA.
        // Both sides are then bodies with several parts, and the filter has to work for each pair
        // of parts.
        SceneObject& floor = Object("Floor", Vec3(0, -0.5f, 0));
        floor.SetLayer(5);
        floor.AddComponent<RigidBody>().SetKinematic(true);
        Box("FloorA", Vec3(-5, -0.5f, 0), Vec3(10, 1, 20), &floor.Node()).SetLayer(5);
        Box("FloorB", Vec3(5, -0.5f, 0), Vec3(10, 1, 20), &floor.Node()).SetLayer(5);
    } else {
        Floor().SetLayer(5);
    }
    // The wheel hangs 0.5 below the cart's thin box.
    SceneObject& cart = Box("Cart", Vec3(-5, 2, 0), Vec3(1, 0.2f, 1));
    cart.SetLayer(c.cartLayer);
    cart.AddComponent<RigidBody>().SetConstraints(RigidBodyConstraints::FreezeRotation);
    auto& cartLog = cart.AddComponent<ContactLog>();
    SceneObject& wheel = Ball("Wheel", Vec3(-5, 1.5f, 0), 0.25f, &cart.Node());
    wheel.SetLayer(c.wheelLayer);
    Frames(150);
    // The cart must first stand on its wheel at 0.75. Only then does the wheel change layer and
    // drop through, letting the cart down onto its box.
    if (c.wheelLayerLater >= 0) {
        ASSERT_NEAR(cart.Node().Position().y, 0.75f, 0.02f);
        wheel.SetLayer(c.wheelLayerLater);
        // Drops the wheel's landing, so the one entry expected below is the contact made after the
        // change.
        cartLog.entries.clear();
        Frames(100);
    }
    // On the wheel the cart stands at 0.25 + 0.5 = 0.75; on its own box at half of 0.2, which is
    // 0.1.
    EXPECT_NEAR(cart.Node().Position().y, c.restsOnWheel ? 0.75f : 0.1f, 0.02f);
    ASSERT_EQ(cartLog.entries.size(), 1u) << ::testing::PrintToString(cartLog.What());
    const Collision& hit = cartLog.entries[0].collision;
    ASSERT_FALSE(hit.contacts.empty());
    const Collider* expected =
        c.restsOnWheel ? wheel.GetComponent<Collider>() : cart.GetComponent<Collider>();
    // Checked for each contact point, so a single contact from the filtered part is enough to
    // fail.
    for (const ContactPoint& p : hit.contacts)
        EXPECT_EQ(p.thisCollider, expected);
}

// WheelIgnored has the cart on 0 and the wheel on 3: the wheel sinks in and the box lands.
// BodyIgnored swaps them, and now the box is filtered while the wheel carries the cart.
INSTANTIATE_TEST_SUITE_P(Physics, PartLayerTest,
                         ::testing::Values(PartLayerCase{"WheelIgnored", 0, 3, -1, false, false},
                                           PartLayerCase{"BodyIgnored", 3, 0, -1, false, true},
                                           PartLayerCase{"WheelIgnoredLater", 0, 0, 3, false, false},
                                           PartLayerCase{"WheelIgnoredOnPartedFloor", 0, 3, -1, true, false},
                                           PartLayerCase{"BodyIgnoredOnPartedFloor", 3, 0, -1, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A ball asleep on the floor wakes when the floor goes, is filtered away, or moves.
struct SupportChange {
    const char* name;
    // Called once, when the ball is already asleep. It touches the floor or the layer rules but
    // not the ball, so waking the ball is left to the physics world.
    std::function<void(PhysicsWorld&, SceneObject& floor)> change;
    float restY;  // where the ball ends; below -5: it fell
};

void PrintTo(const SupportChange& c, std::ostream* os) {
    *os << c.name;
}

class SupportChangeTest : public PhysicsTest, public ::testing::WithParamInterface<SupportChange> {};

TEST_P(SupportChangeTest, SleepingBodyWakes) {
    SceneObject& floor = Floor();
    SceneObject& ball = Ball("Ball", Vec3(0, 0.6f, 0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    Frames(200);
    // If the ball were still awake it would react anyway and the test would show nothing about
    // waking.
    ASSERT_TRUE(body.IsSleeping());
    GetParam().change(physics, floor);
    Frames(100);
    // Values below -5 are just a marker for falling and are not compared as a height; the cases
    // use -10.
    if (GetParam().restY < -5)
        EXPECT_LT(ball.Node().Position().y, -5.0f);
    else
        EXPECT_NEAR(ball.Node().Position().y, GetParam().restY, 0.02f);
}

// Lowered takes the floor's top from 0 to -1, so the ball of radius 0.5 ends at -0.5. Shrunk keeps
// the floor's centre at -0.5 and makes it 0.2 thick, so the top is at -0.4 and the ball ends at
// 0.1. LayersIgnored names layer 0 twice, as floor and ball both sit on it.
INSTANTIATE_TEST_SUITE_P(
    Physics, SupportChangeTest,
    ::testing::Values(
        SupportChange{"Disabled",
                      [](PhysicsWorld&, SceneObject& f) { f.GetComponent<Collider>()->SetEnabled(false); },
                      -10},
        SupportChange{"LayersIgnored", [](PhysicsWorld& p, SceneObject&) { p.IgnoreLayerCollision(0, 0); },
                      -10},
        SupportChange{"LayerChanged",
                      [](PhysicsWorld& p, SceneObject& f) {
                          p.IgnoreLayerCollision(0, 6);
                          f.SetLayer(6);
                      },
                      -10},
        SupportChange{"Lowered", [](PhysicsWorld&, SceneObject& f) { f.Node().Translate(Vec3(0, -1, 0)); },
                      -0.5f},
        SupportChange{
            "Shrunk",
            [](PhysicsWorld&, SceneObject& f) { f.GetComponent<BoxCollider>()->SetSize(Vec3(20, 0.2f, 20)); },
            0.1f}),
    [](const auto& info) { return std::string(info.param.name); });

// A world at rest steps on a short path; whatever changes in it must still be seen.
TEST_F(PhysicsTest, AWorldAtRestStillSeesTriggersArriveAndItsBodiesChangeLayer) {
    Floor();
    SceneObject& ball = Ball("Ball", Vec3(0, 0.6f, 0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    auto& log = ball.AddComponent<ContactLog>();
    // The sensor waits at x = 5, out of the ball's reach, and has no body, so moving its node is
    // the only thing that brings it into contact.
    SceneObject& sensor = Ball("Sensor", Vec3(5, 0.5f, 0), 0.3f);
    sensor.GetComponent<Collider>()->SetTrigger(true);
    Frames(200);
    ASSERT_TRUE(body.IsSleeping());
    // Removes the landing on the floor, so the quiet frames that follow must add nothing at all.
    log.entries.clear();
    Frames(5);
    EXPECT_TRUE(log.entries.empty());

    // A single frame has to be enough for the sleeping ball to notice the sensor, and again for it
    // to notice that the sensor has gone.
    sensor.Node().SetPosition(Vec3(0, 0.5f, 0));
    Frames(1);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Sensor"}));
    sensor.Node().SetPosition(Vec3(5, 0.5f, 0));
    Frames(1);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Sensor", "exit:Sensor"}));

    // Quiet steps again, so the layer change below also meets a world at rest.
    Frames(5);
    // The rule alone changes nothing yet, since ball and floor are both on layer 0. It is the
    // ball's move to layer 7 that takes away its support.
    physics.IgnoreLayerCollision(0, 7);
    ball.SetLayer(7);
    Frames(100);
    EXPECT_LT(ball.Node().Position().y, -5.0f);
}

// Nothing moves, but the still trigger's object changes layer: the pair must be filtered again
// both ways, each time after quiet steps in which no layer changed anywhere.
TEST_F(PhysicsTest, AStillTriggerThatChangesLayerLeavesAndRejoinsItsPairs) {
    Floor();
    SceneObject& ball = Ball("Ball", Vec3(0, 0.6f, 0), 0.5f);
    ball.AddComponent<RigidBody>();
    auto& log = ball.AddComponent<ContactLog>();
    SceneObject& sensor = Ball("Sensor", Vec3(0, 0.5f, 0), 0.3f);
    sensor.GetComponent<Collider>()->SetTrigger(true);
    // The rule stands from the start, so later on the sensor's own layer is the one thing that
    // changes.
    physics.IgnoreLayerCollision(0, 7);
    Frames(200);
    // The sensor's centre is 0.1 from the ball's, so they overlap from the first step. The ball
    // still has 0.1 to fall, which puts the floor second.
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Sensor", "hit:Floor"}));
    log.entries.clear();
    sensor.SetLayer(7);
    // Neither object moved, so the exit has to come from filtering the pair again and not from a
    // change of position.
    Frames(1);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"exit:Sensor"}));
    Frames(5);
    sensor.SetLayer(0);
    Frames(1);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"exit:Sensor", "enter:Sensor"}));
}

// The parameter says where the trigger sits: true for a child of the car, false for the car's own
// object.
class DetectSensorTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DetectSensorTest, DetectCollisionsSwitchesTheBodysOwnTriggers) {
    // Wall and sensor are both at the origin and overlap throughout, so each enter and exit below
    // comes from the switch and not from motion.
    Box("Wall", Vec3(0), Vec3(1));
    SceneObject& car = Object("Car", Vec3(0));
    auto& body = car.AddComponent<RigidBody>();
    body.SetKinematic(true);
    SceneObject& sensor = GetParam() ? Box("Sensor", Vec3(0), Vec3(1), &car.Node()) : car;
    if (!GetParam()) car.AddComponent<BoxCollider>();
    sensor.GetComponent<Collider>()->SetTrigger(true);
    // The log is on the car in both cases. With the sensor on a child, the events must therefore
    // reach the body's object as well.
    auto& log = car.AddComponent<ContactLog>();
    Frames(3);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Wall"}));
    body.SetDetectCollisions(false);
    Frames(3);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Wall", "exit:Wall"}));
    body.SetDetectCollisions(true);
    Frames(3);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"enter:Wall", "exit:Wall", "enter:Wall"}));
}

INSTANTIATE_TEST_SUITE_P(Physics, DetectSensorTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "OnChild" : "OnBody"); });

// ---- ray casts and overlaps ----

const uint32_t kDefault = 1u << 0, kPlayer = 1u << 3, kEnemy = 1u << 4;

struct RayCase {
    const char* name;
    uint32_t mask;
    float maxDistance;
    TriggerInteraction triggers;
    const char* expected;  // nullptr: no hit
    // Measured from the ray's start at z = -10 to the front face of the expected box; unused when
    // nothing is to be hit.
    float distance;
};

void PrintTo(const RayCase& c, std::ostream* os) {
    *os << c.name;
}

class RaySceneTest : public PhysicsTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, because it sets the fixed step that Frames() relies on.
        PhysicsTest::SetUp();
        // Along +z from z = -10: a trigger, a box scaled to 2 deep, an enemy, a body.
        Box("Trigger", Vec3(0, 0, -5), Vec3(1)).GetComponent<BoxCollider>()->SetTrigger(true);
        // Scaled to 2 along z, the box starts at z = -1 and is hit after 9. Without the scale it
        // would start at -0.5 and be hit after 9.5, so the distance shows whether the scale is
        // used.
        Box("Near", Vec3(0, 0, 0), Vec3(1)).Node().SetLocalScale(Vec3(1, 1, 2));
        Box("Enemy", Vec3(0, 0, 5), Vec3(1)).SetLayer(4);
        SceneObject& crate = Box("Crate", Vec3(0, 0, 10), Vec3(1));
        crate.SetLayer(3);
        // A body without gravity, so that the crate stays in line with the ray.
        crate.AddComponent<RigidBody>().SetUseGravity(false);
    }
};

class RaycastTest : public RaySceneTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTest, HonoursMaskDistanceAndTriggers) {
    const RayCase& c = GetParam();
    RaycastHit hit;
    // The direction has length 3 on purpose. Distances and the maximum are still expected in world
    // units, so the cast must not scale them by the direction's length.
    const bool found =
        physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 3), hit, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
        EXPECT_FALSE(found) << "hit " << (found ? hit.collider->Object().Name() : "");
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.collider->Object().Name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit.point.z, -10 + c.distance, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    // Holds for both kinds of target: the crate gives its own body, and for the static boxes both
    // sides are null.
    EXPECT_EQ(hit.body, hit.collider->AttachedBody());
}

// The front faces are at z = -5.5, -1, 4.5 and 9.5, which makes the distances 4.5, 9, 14.5 and
// 19.5. The reach cases sit on either side of these: 8.9 stops short of the near box, 9.1 gets
// there, and 14 falls short of the enemy. An empty mask or a reach of zero finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Physics, RaycastTest,
    ::testing::Values(
        RayCase{"Everything", kAllLayers, kInfinity, TriggerInteraction::Ignore, "Near", 9},
        RayCase{"WithTriggers", kAllLayers, kInfinity, TriggerInteraction::Collide, "Trigger", 4.5f},
        RayCase{"EnemyOnly", kEnemy, kInfinity, TriggerInteraction::Ignore, "Enemy", 14.5f},
        RayCase{"BodyOnly", kPlayer, kInfinity, TriggerInteraction::Collide, "Crate", 19.5f},
        RayCase{"DefaultWithTriggers", kDefault, kInfinity, TriggerInteraction::Collide, "Trigger", 4.5f},
        RayCase{"ShortOfNear", kAllLayers, 8.9f, TriggerInteraction::Ignore, nullptr, 0},
        RayCase{"JustReachesNear", kAllLayers, 9.1f, TriggerInteraction::Ignore, "Near", 9},
        RayCase{"EnemyOutOfReach", kEnemy, 14, TriggerInteraction::Ignore, nullptr, 0},
        RayCase{"NoLayers", 0, kInfinity, TriggerInteraction::Collide, nullptr, 0},
        RayCase{"ZeroDistance", kAllLayers, 0, TriggerInteraction::Collide, nullptr, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaySceneTest, RaycastAllReturnsEveryHitNearestFirst) {
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (const RaycastHit& h : hits)
            out.push_back(h.collider->Object().Name());
        return out;
    };
    const Vec3 from(0, 0, -10), along(0, 0, 1);
    const auto all = physics.RaycastAll(from, along, kInfinity, kAllLayers, TriggerInteraction::Collide);
    EXPECT_EQ(names(all), (std::vector<std::string>{"Trigger", "Near", "Enemy", "Crate"}));
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].distance, all[i].distance);
    // The defaults leave triggers out and set no limit that the crate at 19.5 would exceed.
    EXPECT_EQ(names(physics.RaycastAll(from, along)), (std::vector<std::string>{"Near", "Enemy", "Crate"}));
    // A reach of 15 includes the enemy at 14.5 and leaves out the crate at 19.5.
    EXPECT_EQ(names(physics.RaycastAll(from, along, 15)), (std::vector<std::string>{"Near", "Enemy"}));
    EXPECT_EQ(names(physics.RaycastAll(from, along, kInfinity, kEnemy | kPlayer)),
              (std::vector<std::string>{"Enemy", "Crate"}));
}

TEST_F(PhysicsTest, StaticColliderFollowsItsNodeForQueriesAndBodies) {
    SceneObject& wall = Box("Wall", Vec3(0, 0, 0), Vec3(1));
    // No frame is run anywhere in this test. Each query has to pick up node changes by itself
    // before it answers.
    wall.Node().SetPosition(Vec3(0, 0, 3));
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 1), hit));
    EXPECT_NEAR(hit.point.z, 2.5f, 1e-4f);

    wall.Node().SetLocalScale(Vec3(1, 1, 3));  // now 3 deep
    ASSERT_TRUE(physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 1), hit));
    // The wall is centred at z = 3 and is now 3 deep, so it spans 1.5 to 4.5, as the bounds below
    // confirm.
    EXPECT_NEAR(hit.point.z, 1.5f, 1e-4f);
    Vec3 lo, hi;
    ASSERT_TRUE(wall.GetComponent<Collider>()->GetBounds(lo, hi));
    EXPECT_NEAR(lo.z, 1.5f, 1e-4f);
    EXPECT_NEAR(hi.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hi.x, 0.5f, 1e-4f);

    // A parent moving the wall moves it too.
    SceneObject& holder = Object("Holder", Vec3(0));
    wall.Node().SetParent(&holder.Node());
    // The wall keeps its place when it is parented at the origin. The holder then shifts it by -4
    // to z = -1, which puts its front at -1 - 1.5 = -2.5.
    holder.Node().SetPosition(Vec3(0, 0, -4));
    ASSERT_TRUE(physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 1), hit));
    EXPECT_NEAR(hit.point.z, -2.5f, 1e-4f);
}

TEST_F(PhysicsTest, OverlapSphereFindsTouchingCollidersByMask) {
    Box("A", Vec3(0, 0, 0), Vec3(1));
    // B reaches from x = 0.9 to 1.9, so the first sphere, which covers 0 to 1, touches it. The
    // sphere of 0.8 around the origin does not.
    Ball("B", Vec3(1.4f, 0, 0), 0.5f).SetLayer(4);
    Box("Far", Vec3(5, 0, 0), Vec3(1));
    Box("T", Vec3(-1.2f, 0, 0), Vec3(1)).GetComponent<Collider>()->SetTrigger(true);
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs)
            out.push_back(c->Object().Name());
        return out;
    };
    EXPECT_EQ(names(physics.OverlapSphere(Vec3(0.5f, 0, 0), 0.5f)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(physics.OverlapSphere(Vec3(0.5f, 0, 0), 0.5f, kEnemy)), (std::vector<std::string>{"B"}));
    // T covers x = -1.7 to -0.7 and is within 0.8 of the origin, but it is a trigger and is found
    // only because the call asks for triggers.
    EXPECT_EQ(names(physics.OverlapSphere(Vec3(0, 0, 0), 0.8f, kAllLayers, TriggerInteraction::Collide)),
              (std::vector<std::string>{"A", "T"}));
    EXPECT_TRUE(physics.OverlapSphere(Vec3(0, 3, 0), 1).empty());
}

// ---- bodies ----

TEST_F(PhysicsTest, KinematicBodyMovedByItsNodePushesADynamicOne) {
    Floor();
    SceneObject& pusher = Box("Pusher", Vec3(-2, 0.5f, 0), Vec3(1));
    pusher.AddComponent<RigidBody>().SetKinematic(true);
    SceneObject& crate = Box("Crate", Vec3(0, 0.5f, 0), Vec3(1));
    auto& body = crate.AddComponent<RigidBody>();
    // Lets the crate come to rest, so that startX is not taken while it is still settling.
    Frames(10);  // settle
    const float startX = crate.Node().Position().x;
    for (int i = 0; i < 60; ++i) {
        // Moved through its node by 0.05 a frame, with no velocity set. The step has to work out
        // the pusher's speed from the change of pose in order to push anything.
        pusher.Node().Translate(Vec3(0.05f, 0, 0), Space::World);  // 2.5 m/s
        Frames(1);
        // Two unit boxes side by side have centres 1 apart. The allowance is one frame of travel,
        // so the pusher may get that far into the crate before the crate gives way.
        EXPECT_GE(crate.Node().Position().x - pusher.Node().Position().x, 1.0f - 0.05f) << "frame " << i;
    }
    EXPECT_GT(crate.Node().Position().x, startX + 1.5f);
    // Sixty moves of 0.05 take it from -2 to 1, whatever the crate weighs against it.
    EXPECT_NEAR(pusher.Node().Position().x, 1.0f, 1e-4f) << "a kinematic body goes where its node goes";
    EXPECT_GT(body.Velocity().x, 0.5f);
}

TEST_F(PhysicsTest, KinematicMovePositionSweepsDuringTheNextStep) {
    SceneObject& plate = Box("Plate", Vec3(0), Vec3(1));
    auto& body = plate.AddComponent<RigidBody>();
    body.SetKinematic(true);
    Frames(1);
    body.MovePosition(Vec3(0.1f, 0, 0));
    // MovePosition just sets a target. The node stays where it is until the next step carries the
    // body there.
    EXPECT_EQ(plate.Node().Position().x, 0.0f);
    Frames(1);
    EXPECT_NEAR(plate.Node().Position().x, 0.1f, 1e-6f);
    // The body reports the speed of the sweep: 0.1 in a step of 0.02 s is 5 m/s.
    EXPECT_NEAR(body.Velocity().x, 0.1f / kDt, 1e-3f);
}

struct ExplosionCase {
    const char* name;
    float distance;  // along x from the explosion
    float mass;
    ForceMode mode;
    float upwards;
    float expectedSpeed;
    // Impulse and VelocityChange alter the velocity at once and are read without a frame. Force
    // and Acceleration need one step to act.
    bool step;  // forces act over a step
};

void PrintTo(const ExplosionCase& c, std::ostream* os) {
    *os << c.name;
}

class ExplosionTest : public PhysicsTest, public ::testing::WithParamInterface<ExplosionCase> {};

TEST_P(ExplosionTest, FallsOffLinearlyWithDistance) {
    const ExplosionCase& c = GetParam();
    // Radius 10, force 20.
    SceneObject& crate = Box("Crate", Vec3(c.distance, 0, 0), Vec3(1));
    auto& body = crate.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetAngularDrag(0);
    body.SetMass(c.mass);
    // Brings the body into the physics world without running a step, so the explosion meets it at
    // its place and no time passes.
    physics.SyncTransforms();
    body.AddExplosionForce(20, Vec3(0), 10, c.upwards, c.mode);
    if (c.step) Frames(1);
    const Vec3 v = body.Velocity();
    EXPECT_NEAR(glm::length(v), c.expectedSpeed, 1e-4f);
    if (c.expectedSpeed > 0) {
        // The upward value turns the push as if the explosion lay that far lower, so the push
        // points along (distance, upwards). The strength still goes by the true distance: at 4 it
        // is 1 - 4/10 = 0.6 with or without lift.
        const Vec3 dir = glm::normalize(Vec3(c.distance, c.upwards, 0));
        EXPECT_NEAR(glm::dot(glm::normalize(v), dir), 1.0f, 1e-5f);
    }
}

// The strength falls linearly with 1 - distance / 10: 0.8 at 2, 0.25 at 7.5 and nothing at 10.5.
// VelocityChange and Acceleration ignore the mass, so 1 and 8 get the same speed. Impulse at 5
// with mass 4 gives 20 * 0.5 / 4 = 2.5, and Force over one step gives 2.5 * 0.02 = 0.05.
INSTANTIATE_TEST_SUITE_P(
    Physics, ExplosionTest,
    ::testing::Values(ExplosionCase{"ChangeNear", 2, 1, ForceMode::VelocityChange, 0, 20 * 0.8f, false},
                      ExplosionCase{"ChangeNearHeavy", 2, 8, ForceMode::VelocityChange, 0, 20 * 0.8f, false},
                      ExplosionCase{"ChangeFar", 7.5f, 1, ForceMode::VelocityChange, 0, 20 * 0.25f, false},
                      ExplosionCase{"ChangeFarHeavy", 7.5f, 8, ForceMode::VelocityChange, 0, 20 * 0.25f,
                                    false},
                      ExplosionCase{"ChangeOutside", 10.5f, 1, ForceMode::VelocityChange, 0, 0, false},
                      ExplosionCase{"ChangeLifted", 4, 3, ForceMode::VelocityChange, 1, 20 * 0.6f, false},
                      ExplosionCase{"Impulse", 5, 4, ForceMode::Impulse, 0, 20 * 0.5f / 4, false},
                      ExplosionCase{"ImpulseLifted", 5, 4, ForceMode::Impulse, 2, 20 * 0.5f / 4, false},
                      ExplosionCase{"Force", 5, 4, ForceMode::Force, 0, 20 * 0.5f / 4 * kDt, true},
                      ExplosionCase{"Acceleration", 5, 4, ForceMode::Acceleration, 0, 20 * 0.5f * kDt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, AngularImpulseAndVelocityChangeTurnTheBody) {
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetMass(2);
    physics.SyncTransforms();
    // A solid sphere: I = 2/5 m r^2 = 0.2.
    body.AddTorque(Vec3(0, 0.4f, 0), ForceMode::Impulse);
    // The impulse is divided by the inertia: 0.4 / 0.2 = 2 rad/s.
    EXPECT_NEAR(body.AngularVelocity().y, 2.0f, 1e-4f);
    body.AddTorque(Vec3(0, 1, 0), ForceMode::VelocityChange);
    // VelocityChange skips the inertia and adds its 1 rad/s as it stands, which makes 3.
    EXPECT_NEAR(body.AngularVelocity().y, 3.0f, 1e-4f);
    // Drag would slow the spin during the ten frames and spoil the angle.
    body.SetAngularDrag(0);
    Frames(10);
    // 3 rad/s for 0.2 s is 0.6 rad, about 34.4 degrees.
    EXPECT_NEAR(QuatToEuler(ball.Node().Rotation()).y, 3.0f * 10 * kDt * kRadToDeg, 0.01f);
}

TEST_F(PhysicsTest, DynamicBodyUnderAMovingParentDrivesItsNodeAndSurvivesDetaching) {
    Floor();
    SceneObject& carrier = Object("Carrier", Vec3(0, 5, 0));
    SceneObject& ball = Ball("Ball", Vec3(0, 5, 0), 0.5f, &carrier.Node());
    auto& body = ball.AddComponent<RigidBody>();
    auto& log = ball.AddComponent<ContactLog>();
    Frames(1);  // the body takes its node's pose when it enters the world
    for (int i = 0; i < 20; ++i) {
        // Moving the carrier takes the ball's node along by 0.1, and the step must put it back at
        // the body's own pose. If that shift were taken for a teleport, the ball would drift in x.
        carrier.Node().Translate(Vec3(0.1f, 0, 0), Space::World);
        Frames(1);
        EXPECT_NEAR(ball.Node().Position().x, 0.0f, 1e-5f) << "the parent must not drag the body";
    }
    const float fallSpeed = body.Velocity().y;
    // One frame before the loop and twenty in it make 21 steps of gravity, 0.42 s or about -4.1
    // m/s.
    EXPECT_NEAR(fallSpeed, -9.81f * 21 * kDt, 0.05f);

    ball.Node().Detach();
    EXPECT_EQ(ball.Node().Parent(), nullptr);
    Frames(1);
    // Exactly one more step of gravity. A body built anew on detaching would start again from
    // rest.
    EXPECT_NEAR(body.Velocity().y, fallSpeed - 9.81f * kDt, 1e-3f) << "detaching must not reset the body";
    Frames(100);
    EXPECT_NEAR(ball.Node().Position().y, 0.5f, 0.02f);
    EXPECT_NEAR(ball.Node().Position().x, 0.0f, 1e-3f);
    // A single landing in the whole run, so detaching did not make the ball meet the floor a
    // second time.
    EXPECT_EQ(log.What(), (std::vector<std::string>{"hit:Floor"}));
}

TEST_F(PhysicsTest, SettingTheNodeTeleportsADynamicBody) {
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetVelocity(Vec3(1, 0, 0));
    Frames(5);
    ball.Node().SetPosition(Vec3(10, 0, 0));
    Frames(1);
    // The new position is taken before the step, and the step then adds 1 m/s for 0.02 s. The
    // velocity survives the jump and is not worked out from the distance covered.
    EXPECT_NEAR(ball.Node().Position().x, 10 + kDt, 1e-5f);
    EXPECT_NEAR(body.Velocity().x, 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, VelocitySetWhileInactiveAppliesWhenTheBodyEntersTheWorld) {
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    ball.SetActive(false);
    body.SetVelocity(Vec3(0, 0, 3));
    // While its object is inactive the body is not in the physics world, so the velocity has to be
    // kept on the component until then.
    EXPECT_EQ(physics.BodyCount(), 0);
    Frames(5);
    EXPECT_EQ(ball.Node().Position(), Vec3(0));
    ball.SetActive(true);
    Frames(5);
    // Five frames at 3 m/s cover 0.3. Time spent inactive does not count.
    EXPECT_NEAR(ball.Node().Position().z, 3 * 5 * kDt, 1e-5f);
    EXPECT_EQ(physics.BodyCount(), 1);
}

TEST_F(PhysicsTest, ACollidersBodyGoingAndComingBackMakesItStaticThenRideTheBodyAgain) {
    SceneObject& box = Box("Box", Vec3(0, 0, 0), Vec3(2, 1, 2));
    auto* body = &box.AddComponent<RigidBody>();
    body->SetUseGravity(false);
    // The ball waits at x = 5, beside the box and without gravity, so the two do not meet until
    // the box is moved under it.
    SceneObject& ball = Ball("Ball", Vec3(5, 2, 0), 0.25f);
    auto& ballBody = ball.AddComponent<RigidBody>();
    ballBody.SetUseGravity(false);
    auto& log = ball.AddComponent<ContactLog>();
    Frames(2);
    world.Destroy(*body);
    // Destruction takes effect at the end of a frame. Only after that is the box a static
    // collider.
    Frames(1);
    // Static now: moved by its node, it stops the ball where it was put.
    box.Node().SetPosition(Vec3(5, 0, 0));
    ballBody.SetUseGravity(true);
    Frames(60);
    EXPECT_EQ(log.What(), (std::vector<std::string>{"hit:Box"}));
    // The box's top is at 0.5 and the ball's radius 0.25, so the ball rests at 0.75, on the box
    // where its node now is.
    EXPECT_NEAR(ball.Node().Position().y, 0.75f, 0.02f);
    // A body again: it falls under gravity and takes the ball along.
    box.AddComponent<RigidBody>();
    // In 0.2 s the box falls about 0.2. The ball, resting at 0.75, must come down with it to below
    // 0.6, so it may not stay asleep in mid-air.
    Frames(10);
    EXPECT_LT(box.Node().Position().y, -0.15f);
    EXPECT_LT(ball.Node().Position().y, 0.6f);
}

TEST_F(PhysicsTest, ABodySwitchedToKinematicAndBackKeepsItsPose) {
    SceneObject& ball = Ball("Ball", Vec3(3, 10, 0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    Frames(10);
    // Taken after 0.2 s of falling, so the body has speed at the moment it is switched and any
    // leftover motion would show.
    const Vec3 held = ball.Node().Position();
    ASSERT_LT(held.y, 9.9f);
    body.SetKinematic(true);
    Frames(5);
    EXPECT_EQ(ball.Node().Position(), held) << "kinematic: no gravity, no jump";
    body.MovePosition(held + Vec3(1, 0, 0));
    Frames(1);
    EXPECT_NEAR(ball.Node().Position().x, held.x + 1, 1e-5f);
    EXPECT_NEAR(ball.Node().Position().y, held.y, 1e-5f);
    body.SetKinematic(false);
    // Moving 1 in a single step of 0.02 s amounts to 50 m/s. With the velocity set to zero,
    // gravity alone acts on the next step.
    body.SetVelocity(Vec3(0));
    Frames(1);
    EXPECT_NEAR(ball.Node().Position().x, held.x + 1, 1e-4f);
    EXPECT_LT(ball.Node().Position().y, held.y) << "dynamic again: it falls from where it was";
    // One step from rest drops it by about 0.004. A larger change would mean that the pose jumped
    // on the switch.
    EXPECT_GT(ball.Node().Position().y, held.y - 0.1f);
}

TEST_F(PhysicsTest, DragSetOnABodyInTheWorldSlowsItEachStep) {
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetUseGravity(false);
    body.SetAngularDrag(0);
    body.SetVelocity(Vec3(2, 0, 0));
    Frames(1);
    EXPECT_NEAR(body.Velocity().x, 2.0f, 1e-6f);
    body.SetDrag(1);
    Frames(1);
    // One step divides the speed by 1 + drag * step: 2 / 1.02 is about 1.961. The drag was set
    // while the body was already in the world, so it has to take effect there.
    EXPECT_NEAR(body.Velocity().x, 2.0f / (1 + kDt), 1e-5f);
    body.SetDrag(0);
    Frames(1);
    // With the drag back at zero the speed stays at the reduced value.
    EXPECT_NEAR(body.Velocity().x, 2.0f / (1 + kDt), 1e-5f);
}

// ---- removal ----

enum class Removal { DisableCollider, DeactivateObject, DestroyObject, DestroyComponent };

class RemovalTest : public PhysicsTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalTest, RemovedColliderGetsNoFurtherReports) {
    // Two balls land in the same step; the first one's callback removes the second.
    SceneObject& floor = Floor();
    auto& floorLog = floor.AddComponent<ContactLog>();
    // Both balls start at y = 1 and fall the same 0.5, so their landings belong to one step and
    // are reported one after the other.
    SceneObject& first = Ball("First", Vec3(-2, 1, 0), 0.5f);
    first.AddComponent<RigidBody>();
    auto& firstLog = first.AddComponent<ContactLog>();
    SceneObject& second = Ball("Second", Vec3(2, 1, 0), 0.5f);
    second.AddComponent<RigidBody>();
    std::vector<std::string> secondSeen;
    second.AddComponent<ContactLog>().copyTo = &secondSeen;
    Collider& victim = *second.GetComponent<Collider>();
    // Starts as true, so if the callback below never ran, the check after the frames would fail
    // and not pass by default.
    bool rayHitVictim = true;
    // Runs while the landings of this step are being reported, with the second ball's report still
    // to come. Whatever is removed here must drop out of the reports that remain.
    firstLog.onCollision = [&](const Collision&) {
        switch (GetParam()) {
            case Removal::DisableCollider:
                victim.SetEnabled(false);
                break;
            case Removal::DeactivateObject:
                second.SetActive(false);
                break;
            case Removal::DestroyObject:
                world.Destroy(second);
                break;
            case Removal::DestroyComponent:
                world.Destroy(victim);
                break;
        }
        RaycastHit hit;
        // Cast straight down at x = 2, where the second ball lies above the floor. It is the first
        // thing hit as long as it is still in the physics world.
        rayHitVictim = physics.Raycast(Vec3(2, 5, 0), Vec3(0, -1, 0), hit) && hit.collider == &victim;
    };
    Frames(60);
    EXPECT_EQ(firstLog.What(), (std::vector<std::string>{"hit:Floor"}));
    if (GetParam() == Removal::DestroyComponent) {
        // Destroying a component waits for the frame's end, like every destruction.
        EXPECT_EQ(floorLog.What(), (std::vector<std::string>{"hit:First", "hit:Second"}));
    } else {
        // The floor hears nothing of the second ball either: a removed collider is dropped from
        // both sides of its pair.
        EXPECT_EQ(floorLog.What(), (std::vector<std::string>{"hit:First"}));
        EXPECT_TRUE(secondSeen.empty());
        if (GetParam() != Removal::DestroyObject) {
            EXPECT_FALSE(rayHitVictim) << "still in Bullet this frame";
        }
    }
    // The floor and the first ball are left, whichever way the second one was removed.
    EXPECT_EQ(physics.ColliderCount(), 2);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(Vec3(2, 5, 0), Vec3(0, -1, 0), hit));
    EXPECT_EQ(hit.collider->Object().Name(), "Floor");
}

const char* NameOf(Removal r) {
    // Indexed by the enum's value, so the names must stay in the order in which Removal lists its
    // members.
    const char* names[] = {"DisableCollider", "DeactivateObject", "DestroyObject", "DestroyComponent"};
    return names[static_cast<int>(r)];
}
void PrintTo(Removal r, std::ostream* os) {
    *os << NameOf(r);
}
// Supplies the suffix of each test's name. GoogleTest allows letters, digits and underscores
// there, so the names hold no spaces.
std::string RemovalName(const ::testing::TestParamInfo<Removal>& info) {
    return NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Physics, RemovalTest,
                         ::testing::Values(Removal::DisableCollider, Removal::DeactivateObject,
                                           Removal::DestroyObject, Removal::DestroyComponent),
                         RemovalName);

TEST_F(PhysicsTest, ColliderRemovedInsideATriggerReentersWhenEnabledAgain) {
    SceneObject& zone = Box("Zone", Vec3(0), Vec3(2));
    zone.GetComponent<Collider>()->SetTrigger(true);
    auto& zoneLog = zone.AddComponent<ContactLog>();
    SceneObject& ball = Ball("Ball", Vec3(0), 0.25f);
    ball.AddComponent<RigidBody>().SetUseGravity(false);
    Frames(3);
    ball.GetComponent<Collider>()->SetEnabled(false);
    Frames(3);
    ball.GetComponent<Collider>()->SetEnabled(true);
    Frames(3);
    // Two enters and no exit between them: disabling a collider inside a trigger ends the pair
    // silently, and enabling it again counts as a new arrival.
    EXPECT_EQ(zoneLog.What(), (std::vector<std::string>{"enter:Ball", "enter:Ball"}));
}

// ---- determinism ----

struct Pose {
    Vec3 position;
    Quat rotation;
};

// A pile of mixed bodies dropped on a floor and swept by a kinematic wall.
struct Pile {
    // Each pile has a world of its own, so two of them can run side by side without sharing bodies
    // or a clock.
    World world;
    SceneObject* sweeper = nullptr;
    std::vector<SceneObject*> pieces;

    Pile() {
        world.GetClock().fixedDeltaTime = kDt;
        SceneObject& floor = world.CreateObject("Floor");
        floor.Node().SetPosition(Vec3(0, -0.5f, 0));
        floor.AddComponent<BoxCollider>().SetSize(Vec3(100, 1, 100));
        sweeper = &world.CreateObject("Sweeper");
        sweeper->Node().SetPosition(Vec3(-8, 1, 0));
        sweeper->AddComponent<BoxCollider>().SetSize(Vec3(1, 2, 8));
        sweeper->AddComponent<RigidBody>().SetKinematic(true);
        world.CreateObject("Zone").AddComponent<SphereCollider>().SetTrigger(true);
        // Five columns from x = -2.6 to 2.6 and eight rows from y = 1 to 8.7. Position, turn, size
        // and mass all come from the index and nothing is random, so two piles start out alike.
        for (int i = 0; i < 40; ++i) {
            SceneObject& o = world.CreateObject("Piece");
            const float f = static_cast<float>(i);
            // The integer division i / 5 picks the row. The sine pushes each piece a little off
            // the line in z, so the stacks topple and do not balance.
            o.Node().SetPosition(Vec3(static_cast<float>(i % 5) * 1.3f - 2.6f,
                                      1 + static_cast<float>(i / 5) * 1.1f, std::sin(f) * 0.4f));
            o.Node().SetEulerAngles(Vec3(f * 17, f * 31, f * 7));
            if (i % 3 == 0) {
                o.AddComponent<SphereCollider>().SetRadius(0.3f + 0.01f * f);
            } else if (i % 3 == 1) {
                o.AddComponent<BoxCollider>().SetSize(Vec3(0.5f, 0.4f, 0.7f));
            } else {
                auto& capsule = o.AddComponent<CapsuleCollider>();
                capsule.SetRadius(0.25f);
                capsule.SetHeight(1);
                // Capsules fall on i = 2, 5, 8 and so on, so i % 2 alternates between directions 0
                // and 1.
                capsule.SetDirection(i % 2);
            }
            o.AddComponent<RigidBody>().SetMass(1 + f * 0.1f);
            pieces.push_back(&o);
        }
    }
    void Frame() {
        // The wall moves 0.05 a frame, which over 300 frames takes it from x = -8 to 7, right
        // through the heap.
        sweeper->Node().Translate(Vec3(0.05f, 0, 0), Space::World);
        world.Step(kDt);
    }
    std::vector<Pose> Poses() const {
        std::vector<Pose> poses;
        for (SceneObject* o : pieces)
            poses.push_back({o->Node().Position(), o->Node().Rotation()});
        return poses;
    }
};

TEST(PhysicsDeterminism, SameSceneTwiceGivesBitIdenticalPoses) {
    // Both worlds live at once, at different addresses, stepped in turn.
    auto first = std::make_unique<Pile>();
    // Stays allocated while the second pile is built, to help keep the memory layouts of the two
    // from matching. Results that depend on addresses, such as an order by pointer, could then
    // show up.
    std::vector<char> spacer(4096);
    auto second = std::make_unique<Pile>();
    // The worlds take turns, so any state shared between them would let one disturb the other.
    for (int frame = 0; frame < 300; ++frame) {
        first->Frame();
        second->Frame();
    }
    const std::vector<Pose> a = first->Poses();
    const std::vector<Pose> b = second->Poses();
    ASSERT_EQ(a.size(), b.size());
    // A byte comparison is stricter than ==, as it tells -0 from 0. The loop below adds which
    // piece went astray.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Pose)), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].position == b[i].position) << i;
        EXPECT_TRUE(a[i].rotation == b[i].rotation) << i;
    }
    // The pile really fell, and the sweeper really pushed it.
    float maxX = -100;
    // Guards against a pass on two piles that did nothing: the pieces began as high as 8.7 and
    // must now lie on the floor, with some pushed beyond x = 6 by a wall whose front ends at 7.5.
    for (const Pose& p : a) {
        EXPECT_GT(p.position.y, 0.0f);
        EXPECT_LT(p.position.y, 1.0f);
        maxX = std::max(maxX, p.position.x);
    }
    EXPECT_GT(maxX, 6.0f);
}

// ---- settings ----

TEST_F(PhysicsTest, GravityAndFixedStepAreLiveSettings) {
    EXPECT_EQ(physics.Gravity(), Vec3(0, -9.81f, 0));
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    // Set after the body was made, so it must reach a body that already exists. The 0 expected in
    // y shows that the former pull is gone.
    physics.SetGravity(Vec3(0, 0, 2));
    Frames(10);
    EXPECT_NEAR(body.Velocity().z, 2 * 10 * kDt, 1e-4f);
    EXPECT_NEAR(body.Velocity().y, 0, 1e-6f);

    physics.SetFixedDeltaTime(kDt / 2);  // two steps a frame
    // The step length lives in the world's clock, and the physics world's setter changes it there.
    EXPECT_EQ(world.GetClock().fixedDeltaTime, kDt / 2);
    const float before = body.Velocity().z;
    Frames(10);
    // Twice the steps at half the length: the gain over ten frames is still 2 * 0.2 = 0.4.
    EXPECT_NEAR(body.Velocity().z - before, 2 * 10 * kDt, 1e-4f);

    body.SetUseGravity(false);
    const Vec3 still = body.Velocity();
    Frames(5);
    // Compared exactly, because without gravity nothing else may touch the velocity.
    EXPECT_EQ(body.Velocity(), still);
}

TEST_F(PhysicsTest, FreezeConstraintsHoldAxes) {
    SceneObject& ball = Ball("Ball", Vec3(0), 0.5f);
    auto& body = ball.AddComponent<RigidBody>();
    body.SetConstraints(RigidBodyConstraints::FreezePositionY | RigidBodyConstraints::FreezeRotation);
    body.AddForce(Vec3(1, 1, 0), ForceMode::VelocityChange);
    body.AddTorque(Vec3(3, 3, 3), ForceMode::VelocityChange);
    Frames(10);
    // Exactly 0, although both the push and gravity act along y: a frozen axis does not move even
    // by a rounding error.
    EXPECT_EQ(ball.Node().Position().y, 0.0f);
    EXPECT_NEAR(ball.Node().Position().x, 10 * kDt, 1e-5f);
    // The identity rotation with w first, untouched by a torque on all three axes.
    EXPECT_TRUE(ball.Node().Rotation() == Quat(1, 0, 0, 0));
}

TEST_F(PhysicsTest, BadShapeAndBodyValuesAreReportedNotFatal) {
    Floor();
    // The sphere's radius is not a number, so this collider is refused and the capsule added below
    // is left to carry the body.
    SceneObject& ball = Ball("Odd", Vec3(0, 2, 0), std::nanf(""));
    auto& body = ball.AddComponent<RigidBody>();
    body.SetMass(-3);
    ball.AddComponent<CapsuleCollider>().SetDirection(7);
    Frames(100);
    // The getter returns what was set, so scene data can be written back unchanged even when the
    // simulation uses another value.
    EXPECT_EQ(body.Mass(), -3);  // the setting stays as given; the body uses 1
    EXPECT_TRUE(Log::Contains("RigidBody on \"Odd\": mass -3"));
    EXPECT_TRUE(Log::Contains("SphereCollider on \"Odd\": radius nan is not a finite number"));
    EXPECT_TRUE(Log::Contains("CapsuleCollider on \"Odd\": direction 7"));
    EXPECT_TRUE(std::isfinite(ball.Node().Position().y));
    // In these two seconds a body without any collider would fall far below the floor. Staying
    // above 0.2 shows that the capsule takes part despite its odd direction.
    EXPECT_GT(ball.Node().Position().y, 0.2f);
}

// A collider whose scale or size Bullet cannot take stays out of the world, named once in the
// log, and comes back when the value is fixed; the rest of the world is unharmed.
struct BadShape {
    const char* name;
    bool body;
    Vec3 scale;
    Vec3 size;
    // The word that follows the collider's name in the warning, so the message must blame the
    // value that is really wrong.
    const char* field;
};

void PrintTo(const BadShape& c, std::ostream* os) {
    *os << c.name;
}

class BadShapeTest : public PhysicsTest, public ::testing::WithParamInterface<BadShape> {};

TEST_P(BadShapeTest, IsLeftOutUntilFixed) {
    const BadShape& c = GetParam();
    Log::Clear();
    SceneObject& bad = Box("Bad", Vec3(0, 0, 3), Vec3(1));
    if (c.body) bad.AddComponent<RigidBody>().SetUseGravity(false);
    // A healthy neighbour, hit by a ray later on to show that the refused box did not upset the
    // queries.
    Box("Target", Vec3(5, 0, 0), Vec3(1));
    bad.Node().SetLocalScale(c.scale);
    bad.GetComponent<BoxCollider>()->SetSize(c.size);
    Frames(5);

    // One warning in five frames: the refusal is remembered and not logged again at each step.
    EXPECT_EQ(Log::Count(std::string("BoxCollider on \"Bad\": ") + c.field), 1u) << Log::Text();
    // The box's position is fine. A complaint about it would mean that the bad shape had spoiled
    // the pose.
    for (const LogLine& line : Log::Lines())
        EXPECT_EQ(line.text.find("position"), std::string::npos) << line.text;
    RaycastHit hit;
    EXPECT_FALSE(physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 1), hit)) << hit.collider->Object().Name();
    Vec3 lo, hi;
    // A collider that is kept out has no bounds to give, and the call says so by returning false.
    EXPECT_FALSE(bad.GetComponent<Collider>()->GetBounds(lo, hi));
    ASSERT_TRUE(physics.Raycast(Vec3(5, 0, -10), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider->Object().Name(), "Target");
    const Vec3 at = bad.Node().Position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));

    // Both values are repaired, whichever of them was bad, and one frame must be enough to bring
    // the box back.
    bad.Node().SetLocalScale(Vec3(1));
    bad.GetComponent<BoxCollider>()->SetSize(Vec3(1));
    Frames(1);
    ASSERT_TRUE(physics.Raycast(Vec3(0, 0, -10), Vec3(0, 0, 1), hit));
    EXPECT_EQ(hit.collider->Object().Name(), "Bad");
    // The box is at z = 3 with its front at 2.5, which is 12.5 from the ray's start at -10.
    EXPECT_NEAR(hit.distance, 12.5f, 1e-3f);
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// 1e19 and 3e19 are finite floats, so a check for infinity and NaN alone would let these cases
// through.
INSTANTIATE_TEST_SUITE_P(
    Physics, BadShapeTest,
    ::testing::Values(BadShape{"NaNScale", false, Vec3(kNaN, 1, 1), Vec3(1), "scale"},
                      BadShape{"InfiniteScale", false, Vec3(1, kInfinity, 1), Vec3(1), "scale"},
                      BadShape{"HugeScale", false, Vec3(1e19f), Vec3(1), "scale"},
                      BadShape{"HugeSize", false, Vec3(1), Vec3(1e19f, 1, 1), "size"},
                      BadShape{"InfiniteSize", false, Vec3(1), Vec3(1, 1, -kInfinity), "size"},
                      BadShape{"NaNScaleOnBody", true, Vec3(1, kNaN, 1), Vec3(1), "scale"},
                      BadShape{"HugeSizeOnBody", true, Vec3(1), Vec3(1, 1, 3e19f), "size"}),
    [](const auto& info) { return std::string(info.param.name); });

// When the pose itself is broken, the warning must name the object and say whether position or
// rotation is at fault, once for each over three frames.
TEST_F(PhysicsTest, BrokenPoseIsNamedInTheWarning) {
    Log::Clear();
    Box("Lost", Vec3(std::nanf(""), 0, 0), Vec3(1));
    Box("Twisted", Vec3(0), Vec3(1)).Node().SetRotation(Quat(std::nanf(""), 0, 0, 1));
    Frames(3);
    EXPECT_EQ(Log::Count("physics: \"Lost\": position (nan, 0, 0) is not a finite number; its collider"), 1u)
        << Log::Text();
    EXPECT_EQ(Log::Count("physics: \"Twisted\": rotation is not a finite number; its collider"), 1u)
        << Log::Text();
}

TEST_F(PhysicsTest, BodiesAndCollidersComeFromSceneData) {
    // The text below refers to components by type name, so the types are registered before it is
    // read.
    RegisterEngineComponents();
    auto yard = Template::FromText(R"({"root": {"name": "Yard", "children": [
        {"name": "Floor", "node": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}]},
        {"name": "Ball", "node": {"position": [0, 3, 0]}, "components": [
            {"type": "SphereCollider", "fields": {"radius": 0.25, "center": [0, 0.25, 0]}},
            {"type": "RigidBody", "fields": {"mass": 2, "drag": 0.5, "useGravity": true, "constraints": 112}}]},
        {"name": "Gate", "node": {"position": [0, 0.5, 5]}, "components": [
            {"type": "CapsuleCollider", "fields": {"isTrigger": true, "radius": 0.5, "height": 3, "direction": 0}}]}
    ]}})",
                                   "inline yard");
    ASSERT_TRUE(yard);
    SceneObject* root = world.Instantiate(*yard);
    ASSERT_TRUE(root);
    SceneObject& ball = root->Node().FindChild("Ball")->Object();
    auto* body = ball.GetComponent<RigidBody>();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->Mass(), 2);
    EXPECT_EQ(body->Drag(), 0.5f);
    // The 112 in the text is the stored form of FreezeRotation.
    EXPECT_EQ(body->Constraints(), RigidBodyConstraints::FreezeRotation);
    auto* gate = root->Node().FindChild("Gate")->Object().GetComponent<CapsuleCollider>();
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate->IsTrigger());
    EXPECT_EQ(gate->Direction(), 0);

    Frames(150);
    // The sphere sits 0.25 above the node: the node rests on the floor.
    EXPECT_NEAR(ball.Node().Position().y, 0.0f, 0.02f);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(Vec3(-5, 0.5f, 5), Vec3(1, 0, 0), hit, kInfinity, kAllLayers,
                                TriggerInteraction::Collide));
    EXPECT_EQ(hit.collider, gate);
    // The height of 3 includes the round ends, so the capsule reaches from x = -1.5 to 1.5 and is
    // met 3.5 from the start at -5.
    EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);  // a 3 m capsule along x

    nlohmann::json written;
    ASSERT_TRUE(Template::ToJson(*root, written));
    // Children and components keep the order of the text: child 1 is the ball and its component 1
    // the RigidBody.
    const auto& fields = written["root"]["children"][1]["components"][1]["fields"];
    EXPECT_EQ(fields["mass"], 2);
    // The text never mentions isKinematic, so fields left at their default are written out as
    // well.
    EXPECT_EQ(fields["isKinematic"], false);
    EXPECT_EQ(fields["constraints"], 112);
}

}  // namespace
