/*
 * Drives the engine's world, scene objects, components, routines and core maths, and compares what
 * comes out with values worked out by hand. Many CoreTest cases build objects in the fixture's
 * World, advance it with Step, StepFrames or StepSeconds and then compare the order of recorded
 * callbacks, so simulated time passes without real waiting. Recorder appends to the global
 * gEvents, which the fixture empties before each test, while other behaviours write to a vector
 * owned by the test or bump a counter. Tests declared with plain TEST do not get that clearing;
 * they make their own World or need none.
 */
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"

using namespace engine;

namespace {

// Global so that component callbacks and routine bodies can append without a pointer to the test.
// It outlives a single test, which is why CoreTest::SetUp clears it.
std::vector<std::string> gEvents;

// Records every callback as "name:Callback".
class Recorder : public Behaviour {
    ENGINE_COMPONENT(Recorder, "Recorder")
  public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    std::string name;
    // Optional hooks, run after the event is pushed, so whatever a hook causes is logged behind
    // the callback that caused it. An empty function is skipped.
    std::function<void(Recorder&)> onStart, onUpdate;
    void Awake() override { gEvents.push_back(name + ":Awake"); }
    void OnEnable() override { gEvents.push_back(name + ":OnEnable"); }
    void Start() override {
        gEvents.push_back(name + ":Start");
        if (onStart) onStart(*this);
    }
    void FixedUpdate() override { gEvents.push_back(name + ":FixedUpdate"); }
    void Update() override {
        gEvents.push_back(name + ":Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { gEvents.push_back(name + ":LateUpdate"); }
    void OnDisable() override { gEvents.push_back(name + ":OnDisable"); }
    void OnDestroy() override { gEvents.push_back(name + ":OnDestroy"); }
};

class CoreTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture, and with it a new World, for each test; only the global log
    // has to be emptied by hand.
    void SetUp() override { gEvents.clear(); }
    World world;
};

TEST_F(CoreTest, FrameRunsCallbacksInOrder) {
    // With the fixed step equal to the frame time, one Step below holds exactly one FixedUpdate,
    // and the expected list can name it once.
    world.GetClock().fixedDeltaTime = 1.0f / 60.0f;
    auto& o = world.CreateObject("a");
    auto& r = o.AddComponent<Recorder>("a");
    // The lambda captures nothing and takes its pointer as a parameter. Parameters are copied into
    // the coroutine's own frame, while captures would live in the lambda object, a temporary that
    // is gone once this statement ends.
    r.StartRoutine([](Recorder* self) -> Routine {
        co_await NextFrame();
        gEvents.push_back(self->name + ":Routine");
    }(&r));
    // Adding the component wakes and enables it at once, but Start waits for a frame. The routine
    // has logged nothing yet because its push stands behind the first await.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    gEvents.clear();
    world.Step(1.0f / 60.0f);
    // Pins the stage order of a first frame: Start, the fixed step, Update, routines due this
    // frame, then LateUpdate.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a:Start", "a:FixedUpdate", "a:Update", "a:Routine",
                                                 "a:LateUpdate"}));
    gEvents.clear();
    world.Destroy(o);
    EXPECT_FALSE(o.IsDestroyed());  // deferred to the frame's end
    world.Step(1.0f / 60.0f);
    // An object marked for destruction still gets a full frame of callbacks, then OnDisable before
    // OnDestroy. There is no second Start and no second routine entry, since the routine has run
    // to its end.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"a:FixedUpdate", "a:Update", "a:LateUpdate", "a:OnDisable",
                                                 "a:OnDestroy"}));
}

// The stages are timed only once asked for: the clock reads are not free on every frame.
TEST_F(CoreTest, StagesAreTimedOnlyWhenAskedFor) {
    // Adds up the stages, so the second check needs only some stage to have taken measurable time,
    // not every one.
    auto total = [&] {
        double ms = 0;
        for (const World::StageTime& t : world.LastStageTimes())
            ms += t.milliseconds;
        return ms;
    };
    world.StepFrames(3);
    EXPECT_EQ(total(), 0.0);
    world.TimeStages(true);
    world.StepFrames(3);
    EXPECT_GT(total(), 0.0);
}

TEST_F(CoreTest, StartsCreatedDuringStartPassRunInSamePassBeforeAnyUpdate) {
    auto& parent = world.CreateObject("p");
    auto& p = parent.AddComponent<Recorder>("p");
    // The child is created and given its component while the world is still working through its
    // Start calls, so the list of pending starts grows under the loop that reads it.
    p.onStart = [this](Recorder& self) {
        auto& child = world.CreateObject("c", &self.Node());
        child.AddComponent<Recorder>("c");
    };
    gEvents.clear();
    world.Step(0.02f);
    std::vector<std::string> expected{"p:Start", "c:Awake", "c:OnEnable", "c:Start"};
    // Guards the iterator range below, which would run past the end on a shorter log. Only the
    // first four events are compared; the later updates are free to follow in their own order.
    ASSERT_GE(gEvents.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(gEvents.begin(), gEvents.begin() + 4), expected);
}

TEST_F(CoreTest, BehaviourEnabledLaterStartsThen) {
    auto& o = world.CreateObject("e");
    // Deactivated before the component is added, so that AddComponent itself has no reason to wake
    // it.
    o.SetActive(false);
    auto& r = o.AddComponent<Recorder>("e");
    world.StepFrames(3);
    EXPECT_TRUE(gEvents.empty());  // inactive: not even Awake
    o.SetActive(true);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"e:Awake", "e:OnEnable"}));
    gEvents.clear();
    // Disabled after Awake but before any frame has called Start. OnDisable comes, and the Start
    // is held back instead of being used up.
    r.SetEnabled(false);
    world.Step(0.01f);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"e:OnDisable"}));
    gEvents.clear();
    r.SetEnabled(true);
    world.Step(0.01f);
    EXPECT_EQ(gEvents.front(), "e:OnEnable");
    // The held-back Start arrives in the first frame after enabling, directly behind OnEnable.
    EXPECT_EQ(gEvents[1], "e:Start");
}

TEST_F(CoreTest, DeactivationStopsRoutinesDisablingDoesNot) {
    auto& o = world.CreateObject("r");
    auto& r = o.AddComponent<Recorder>("r");
    int ticks = 0;
    auto loop = [](int* t) -> Routine {
        for (;;) {
            ++*t;
            co_await NextFrame();
        }
    };
    // The body runs up to its first await inside StartRoutine, which makes ticks 1; the two frames
    // that follow make it 3, and two more while the component is disabled make it 5.
    RoutineId id = r.StartRoutine(loop(&ticks));
    world.StepFrames(2);
    EXPECT_EQ(ticks, 3);
    r.SetEnabled(false);
    world.StepFrames(2);
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(r.IsRoutineRunning(id));
    o.SetActive(false);
    world.StepFrames(2);
    EXPECT_EQ(ticks, 5);
    // The id is no longer running, so deactivating the object ended the routine for good and did
    // not just pause it.
    EXPECT_FALSE(r.IsRoutineRunning(id));
}

TEST_F(CoreTest, GameAndRealTimeWaitsUnderHalfTimeScale) {
    auto& o = world.CreateObject("w");
    auto& r = o.AddComponent<Recorder>("w");
    world.GetClock().timeScale = 0.5f;
    // -1 stands for a wait that has not ended, a value frameCount does not take in these runs.
    int64_t gameDone = -1, realDone = -1;
    r.StartRoutine([](World* w, int64_t* done) -> Routine {
        co_await WaitSeconds(1.0);
        *done = w->GetClock().frameCount;
    }(&world, &gameDone));
    r.StartRoutine([](World* w, int64_t* done) -> Routine {
        co_await WaitRealSeconds(1.0);
        *done = w->GetClock().frameCount;
    }(&world, &realDone));
    // The run is exactly as long as the slower wait: 200 frames x 0.01 s x 0.5 = 1 s of game time.
    // A wait ending one frame late would leave gameDone at -1.
    world.StepFrames(200, 0.01f);
    EXPECT_EQ(realDone, 100);  // 1 s of real time at 10 ms a frame
    EXPECT_EQ(gameDone, 200);  // 1 s of game time at half speed
}

TEST_F(CoreTest, WaitUntilAndFrameCounts) {
    auto& r = world.CreateObject("u").AddComponent<Recorder>("u");
    bool flag = false;
    int64_t untilFrame = -1, framesFrame = -1;
    r.StartRoutine([](World* w, bool* f, int64_t* out) -> Routine {
        // The condition holds a copy of the pointer, not of the flag, so it sees the change the
        // test makes between frames.
        co_await WaitUntil([f] { return *f; });
        *out = w->GetClock().frameCount;
    }(&world, &flag, &untilFrame));
    r.StartRoutine([](World* w, int64_t* out) -> Routine {
        co_await WaitFrames(4);
        *out = w->GetClock().frameCount;
    }(&world, &framesFrame));
    world.StepFrames(5);
    flag = true;
    world.StepFrames(1);
    EXPECT_EQ(framesFrame, 4);
    // The flag turns true after frame 5 has ended, so frame 6 is the first in which the condition
    // can hold. The other wait began before frame 1 and ends with frame 4.
    EXPECT_EQ(untilFrame, 6);
}

TEST_F(CoreTest, RoutineMayStopItself) {
    auto& r = world.CreateObject("s").AddComponent<Recorder>("s");
    int after = 0;
    RoutineId id;
    // The id is handed over by address because StartRoutine returns it only after the body has run
    // to its first await. That first await gives the assignment time to happen; without it the
    // body would read the default id.
    id = r.StartRoutine([](Recorder* self, RoutineId* myId, int* a) -> Routine {
        co_await NextFrame();
        self->StopRoutine(*myId);
        // A stopped routine gets as far as this await and is not resumed, so the increment behind
        // it is not reached.
        co_await NextFrame();
        ++*a;
    }(&r, &id, &after));
    world.StepFrames(4);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(r.IsRoutineRunning(id));
}

class Caller : public Behaviour {
    ENGINE_COMPONENT(Caller, "Caller")
  public:
    int pings = 0;
    Caller() {
        // The call is registered under its name in the constructor, so it can be invoked as soon
        // as the component exists. The lambda captures this and counts on exactly this object.
        RegisterInvokable("Ping", [this] { ++pings; });
    }
};

TEST_F(CoreTest, NamedDelayedAndRepeatedCalls) {
    auto& c = world.CreateObject("c").AddComponent<Caller>();
    c.Invoke("Ping", 0.1);
    world.StepFrames(5, 0.02f);  // t = 0.1
    EXPECT_EQ(c.pings, 1);
    c.InvokeRepeating("Ping", 0.0, 0.1);
    // 25 frames take the clock from 0.1 to 0.6, which is where the six calls of the next check
    // come from.
    world.StepSeconds(0.5, 0.02f);
    EXPECT_EQ(c.pings, 1 + 6);  // at 0.1 (immediately), 0.2 ... 0.6
    EXPECT_TRUE(c.IsInvoking("Ping"));
    c.CancelInvoke("Ping");
    // Half a second more would bring about five further calls if the repetition were still alive.
    world.StepSeconds(0.5, 0.02f);
    EXPECT_EQ(c.pings, 7);
    EXPECT_FALSE(c.IsInvoking("Ping"));
}

TEST_F(CoreTest, HandlesReadEmptyAfterDestroy) {
    auto& o = world.CreateObject("h");
    auto& r = o.AddComponent<Recorder>("h");
    // Three handles of different kinds to one object: the object, its component and its node. All
    // three must read empty together once the object is gone.
    Ref<SceneObject> ro(o);
    Ref<Recorder> rr(r);
    Ref<SceneNode> rn(o.Node());
    // Destruction is due at 0.5 s. The check at 0.4 s finds the handles still filled, the one at
    // 0.6 s finds them empty.
    world.Destroy(o, 0.5);
    world.StepSeconds(0.4, 0.02f);
    EXPECT_TRUE(ro && rr && rn);
    world.StepSeconds(0.2, 0.02f);
    EXPECT_FALSE(ro);
    EXPECT_FALSE(rr);
    EXPECT_FALSE(rn);
}

// Lookups by type see through the class hierarchy in component order, whatever order the
// classes were first met in: a base, a class derived from a component without its own name,
// an interface beside Component.
struct Shouts {
    virtual ~Shouts() = default;
};
class Plain : public Component {
    ENGINE_COMPONENT(Plain, "Test::Plain")
};
// Has no ENGINE_COMPONENT of its own, so it goes by the name of Plain, and a lookup cannot tell
// the two apart by name alone.
class Louder : public Plain, public Shouts {};
class Quiet : public Component {
    ENGINE_COMPONENT(Quiet, "Test::Quiet")
};

TEST_F(CoreTest, ComponentLookupsFollowTheClassHierarchyInOrder) {
    auto& o = world.CreateObject("o");
    auto& quiet = o.AddComponent<Quiet>();
    auto& louder = o.AddComponent<Louder>();
    auto& plain = o.AddComponent<Plain>();
    for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from what the first learnt
        EXPECT_EQ(o.GetComponent<Louder>(), &louder);
        EXPECT_EQ(o.GetComponent<Plain>(), &louder);
        EXPECT_EQ(o.GetComponents<Plain>(), (std::vector<Plain*>{&louder, &plain}));
        // Shouts is a second base, so its part of a Louder has its own address. The cast makes the
        // same adjustment the lookup has to make.
        EXPECT_EQ(o.GetComponent<Shouts>(), static_cast<Shouts*>(&louder));
        // Asking for the common base gives the component added first, whatever its class.
        EXPECT_EQ(o.GetComponent<Component>(), &quiet);
        EXPECT_EQ(o.GetComponent<Behaviour>(), nullptr);
        EXPECT_EQ(o.GetComponents<Quiet>(), (std::vector<Quiet*>{&quiet}));
    }
    world.Destroy(louder);
    // Destroy is deferred to the frame's end, so a frame must pass before the lookups can change.
    // They must then drop louder even though earlier passes had found it.
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(o.GetComponent<Plain>(), &plain);
    EXPECT_EQ(o.GetComponent<Shouts>(), nullptr);
}

// The frame calls only the callbacks a class defines; a class derived without its own
// ENGINE_COMPONENT is called for all of them, so its overrides are never missed.
class OnlyLate : public Behaviour {
    ENGINE_COMPONENT(OnlyLate, "Test::OnlyLate")
  public:
    std::vector<std::string>* log = nullptr;
    void LateUpdate() override { log->push_back("late"); }
};
// Inherits LateUpdate and the component name from OnlyLate and adds Update, so a frame must call
// both on it.
class LateAndUpdate : public OnlyLate {
  public:
    void Update() override { log->push_back("update"); }
};
class Fixed : public Behaviour {
    ENGINE_COMPONENT(Fixed, "Test::Fixed")
  public:
    std::vector<std::string>* log = nullptr;
    void FixedUpdate() override { log->push_back("fixed"); }
};

TEST_F(CoreTest, FrameCallsTheCallbacksEachClassDefines) {
    std::vector<std::string> log;
    world.GetClock().fixedDeltaTime = 1.0f / 60.0f;
    auto& o = world.CreateObject("o");
    // The log pointer has to be set before the first Step, since the callbacks use it without a
    // null check.
    o.AddComponent<OnlyLate>().log = &log;
    o.AddComponent<LateAndUpdate>().log = &log;
    o.AddComponent<Fixed>().log = &log;
    world.Step(1.0f / 60.0f);
    // The frame goes stage by stage, not object by object: every fixed step, then every update,
    // then the two LateUpdate calls of OnlyLate and LateAndUpdate.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed", "update", "late", "late"}));
    log.clear();
    world.Destroy(*o.GetComponent<LateAndUpdate>());
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"fixed", "update", "late", "late"}))
        << "destroyed at the frame's end";
    log.clear();
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"fixed", "late"}));
}

// A callback the frame cannot name from outside its class (a private override) is still
// called, in creation order among the others; a disabled behaviour is passed over.
class PrivateUpdate : public Behaviour {
    ENGINE_COMPONENT(PrivateUpdate, "Test::PrivateUpdate")
  public:
    std::vector<std::string>* log = nullptr;
    std::string name;

  private:
    void Update() override { log->push_back(name); }
};

TEST_F(CoreTest, PrivateAndDerivedCallbacksRunInCreationOrder) {
    std::vector<std::string> log;
    // Puts each behaviour on an object of its own, so the order seen is the order across objects,
    // and fills in log and name before any frame runs.
    auto add = [&](const std::string& name) -> PrivateUpdate& {
        auto& p = world.CreateObject(name).AddComponent<PrivateUpdate>();
        p.log = &log;
        p.name = name;
        return p;
    };
    add("first");
    world.CreateObject("derived").AddComponent<LateAndUpdate>().log = &log;
    PrivateUpdate& off = add("off");
    add("last");
    off.SetEnabled(false);
    world.Step(1.0f / 60.0f);
    // first, update and last come from the Update stage in creation order; the closing late is the
    // LateUpdate that the derived behaviour inherits.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "update", "last", "late"}));
}

TEST_F(CoreTest, HierarchyQueriesAndParenting) {
    auto& root = world.CreateObject("root");
    auto& a = world.CreateObject("a", &root.Node());
    auto& b = world.CreateObject("b", &root.Node());
    auto& a1 = world.CreateObject("a1", &a.Node());
    auto& ra = a.AddComponent<Recorder>("ra");
    auto& ra1 = a1.AddComponent<Recorder>("ra1");
    auto& rb = b.AddComponent<Recorder>("rb");
    // The search upwards starts at the object itself, so a1 finds its own Recorder before that of
    // its parent.
    EXPECT_EQ(a1.GetComponentInParent<Recorder>(), &ra1);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &ra);
    // The order is depth first: a, then a1 below it, then b.
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{&ra, &ra1, &rb}));
    a.SetActive(false);
    // Deactivating a hides a1 as well, though a1 was not switched off itself. Passing true, as in
    // the next check, brings both back.
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(), (std::vector<Recorder*>{&rb}));
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 3u);
    EXPECT_EQ(world.FindComponent<Recorder>(), &rb);
    a1.SetTag("Enemy");
    b.SetTag("Enemy");
    EXPECT_EQ(world.FindWithTag("Enemy"), &b);  // a1 sits under the inactive a
    EXPECT_EQ(world.FindAllWithTag("Enemy"), (std::vector<SceneObject*>{&b}));
    EXPECT_EQ(world.FindWithTag("Player"), nullptr);

    root.Node().SetPosition({10, 0, 0});
    // A yaw of 90 turns local +z to world +x, so b at local (0, 0, 1) lands at (10, 0, 0) + (1, 0,
    // 0) = (11, 0, 0).
    root.Node().SetEulerAngles({0, 90, 0});
    b.Node().SetLocalPosition({0, 0, 1});
    const Vec3 wp = b.Node().Position();
    EXPECT_NEAR(wp.x, 11, 1e-5);
    EXPECT_NEAR(wp.z, 0, 1e-5);
    b.Node().SetParent(nullptr);  // keeps the world pose
    EXPECT_NEAR(glm::distance(b.Node().Position(), wp), 0, 1e-5);
    EXPECT_NEAR(b.Node().EulerAngles().y, 90, 1e-3);
    b.Node().SetParent(&root.Node(), false);  // keeps the local pose
    // Without a parent, b's local position equalled its world position. Keeping the local pose
    // carries those same numbers over, so b is now at wp relative to root and has moved in the
    // world.
    EXPECT_NEAR(glm::distance(b.Node().LocalPosition(), wp), 0, 1e-5);
}

TEST(MathTest, EulerRoundTripOnHandWorkedCases) {
    // Angles in degrees as given, the direction +z is expected to turn to, and the angles expected
    // on reading back.
    struct Case {
        Vec3 in, forward, out;
    };
    const Case cases[] = {
        // yaw 90: forward turns to +x
        {{0, 90, 0}, {1, 0, 0}, {0, 90, 0}},
        // pitch 90: forward turns down
        {{90, 0, 0}, {0, -1, 0}, {90, 0, 0}},
        // (27, 180, 0): pitched down 27 degrees, facing -z
        {{27, 180, 0}, {0, -0.45399, -0.89101}, {27, 180, 0}},
        // negative and large angles come back in [0, 360)
        {{-10, -90, 370}, {-0.98481, 0.17365, 0}, {350, 270, 10}},
        {{350, 270, 10}, {-0.98481, 0.17365, 0}, {350, 270, 10}},
    };
    for (const Case& c : cases) {
        const Quat q = EulerToQuat(c.in);
        const Vec3 f = q * Vec3(0, 0, 1);
        EXPECT_NEAR(glm::distance(f, c.forward), 0, 1e-4) << c.in.x << "," << c.in.y << "," << c.in.z;
        const Vec3 e = QuatToEuler(q);
        EXPECT_NEAR(e.x, c.out.x, 1e-3);
        EXPECT_NEAR(e.y, c.out.y, 1e-3);
        EXPECT_NEAR(e.z, c.out.z, 1e-3);
    }
    // z is applied first: rolling then yawing moves the right vector in the ground plane.
    const Vec3 right = EulerToQuat({0, 90, 90}) * Vec3(1, 0, 0);
    // The roll takes +x to +y, and the yaw about y leaves it there. In the other order +x would
    // first turn to -z and the roll would not move it.
    EXPECT_NEAR(glm::distance(right, Vec3(0, 1, 0)), 0, 1e-5);
}

TEST(MathTest, LookRotationTurnsForwardAndUp) {
    const Quat q = LookRotation({1, 0, 1}, {0, 1, 0});
    // The direction passed in has length 1.414; the result must still be a pure rotation, so it is
    // compared with the normalized direction.
    EXPECT_NEAR(glm::distance(q * Vec3(0, 0, 1), glm::normalize(Vec3(1, 0, 1))), 0, 1e-5);
    EXPECT_NEAR(glm::distance(q * Vec3(0, 1, 0), Vec3(0, 1, 0)), 0, 1e-5);
    EXPECT_NEAR(QuatToEuler(q).y, 45, 1e-3);
}

}  // namespace

namespace {

TEST(MathTest, EulerReadBackStaysExactNearThePoles) {
    const Vec3 cases[] = {{89.8f, 30, 40}, {-89.85f, 10, 20}, {89.99f, 200, 5}, {45, 300, 120}};
    for (const Vec3& e : cases) {
        const Quat q = EulerToQuat(e);
        const Quat back = EulerToQuat(QuatToEuler(q));
        // Compares rotations, not angles, because near a pitch of 90 yaw and roll can trade
        // against each other. The absolute value is needed as q and -q are the same rotation.
        EXPECT_GT(std::abs(glm::dot(q, back)), 1 - 1e-6f) << e.x << "," << e.y << "," << e.z;
    }
}

TEST(SceneNodeTest, ZeroScaledParentKeepsChildPositionsFinite) {
    World world;
    auto& parent = world.CreateObject("p");
    auto& child = world.CreateObject("c", &parent.Node());
    parent.Node().SetPosition({1, 2, 3});
    parent.Node().SetLocalScale(Vec3(0));
    // A scale of zero cannot be undone, so there is no true local position here. The setter must
    // still store finite numbers, which the check reads after the scale is restored.
    child.Node().SetPosition({5, 5, 5});
    parent.Node().SetLocalScale(Vec3(1));
    const Vec3 p = child.Node().LocalPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    auto& other = world.CreateObject("o");
    // Only y is flattened now. The x axis can still be inverted, so reparenting must keep world x
    // at 4, while local y need only be finite.
    parent.Node().SetLocalScale({1, 0, 1});
    other.Node().SetPosition({4, 4, 4});
    other.Node().SetParent(&parent.Node());
    EXPECT_TRUE(std::isfinite(other.Node().LocalPosition().y));
    EXPECT_FLOAT_EQ(other.Node().Position().x, 4);
}

TEST(WorldTest, CurrentWorldFallsBackToASurvivor) {
    // Held by pointer so that the worlds can be destroyed in an order of the test's choosing. A
    // newly made world becomes the current one, and destroying one that is not current changes
    // nothing.
    auto a = std::make_unique<World>();
    auto b = std::make_unique<World>();
    EXPECT_EQ(&World::Current(), b.get());
    a.reset();
    EXPECT_EQ(&World::Current(), b.get());
    auto c = std::make_unique<World>();
    b.reset();
    EXPECT_EQ(&World::Current(), c.get());
    c.reset();
    EXPECT_EQ(World::CurrentOrNull(), nullptr);
}

class SelfStopper : public Behaviour {
    ENGINE_COMPONENT(SelfStopper, "SelfStopper")
  public:
    int after = 0;
    Routine Run() {
        co_await WaitUntil([this] {
            Object().SetActive(false);  // stops this routine from inside its own wait
            // Reports the wait as over after its own object was deactivated. The stop must win, so
            // the line after the await is not reached.
            return true;
        });
        ++after;
    }
};

class Spawner : public Behaviour {
    ENGINE_COMPONENT(Spawner, "Spawner")
  public:
    bool selfDestroy = false;
    void Awake() override {
        if (selfDestroy) GetWorld().DestroyImmediate(Object());
    }
    void OnDisable() override {
        // Hangs a puff under itself while it dies; the puff must not keep a dead parent.
        puff = &GetWorld().CreateObject("puff", &Node());
    }
    SceneObject* puff = nullptr;
};

TEST(WorldTest, CallbacksThatDestroyOrStopWhatIsRunningAreSafe) {
    World world;
    auto& s = world.CreateObject("s").AddComponent<SelfStopper>();
    s.StartRoutine(s.Run());
    world.StepFrames(3);
    EXPECT_EQ(s.after, 0);
    EXPECT_FALSE(s.Object().ActiveSelf());

    auto& holder = world.CreateObject("holder");
    // Kept inactive while the component is added, so that Awake runs only once selfDestroy is set.
    holder.SetActive(false);
    holder.AddComponent<Spawner>().selfDestroy = true;  // destroys itself from Awake, outside a frame
    holder.SetActive(true);
    EXPECT_TRUE(holder.IsDestroyed());

    auto& parent = world.CreateObject("parent");
    auto& spawner = parent.AddComponent<Spawner>();
    // This runs OnDisable, which creates the puff under a node that is going away. The puff must
    // end up as an active root.
    world.DestroyImmediate(parent);
    ASSERT_NE(spawner.puff, nullptr);
    EXPECT_EQ(spawner.puff->Node().Parent(), nullptr);
    EXPECT_TRUE(spawner.puff->ActiveInHierarchy());
    world.StepFrames(2);
}

TEST(WorldTest, LongWaitsAtFiftyFramesASecondEndOnTime) {
    World world;
    auto& r = world.CreateObject("w").AddComponent<SelfStopper>();
    int64_t done = -1;
    r.StartRoutine([](World* w, int64_t* out) -> Routine {
        co_await WaitSeconds(60);
        *out = w->GetClock().frameCount;
    }(&world, &done));
    // 60 s / 0.02 s = 3000 frames, but 0.02f is slightly below 0.02, so their exact sum falls just
    // short of 60. The wait must allow for that. The one extra frame makes a late end show as 3001
    // instead of -1.
    world.StepFrames(3001, 0.02f);
    EXPECT_EQ(done, 3000);
}

// Every component message starts the same way, whatever the component.
TEST(ComponentMessages, NameTheTypeAndTheObject) {
    World world;
    SceneObject& crate = world.CreateObject("Crate");
    EXPECT_EQ(crate.AddComponent<Caller>().MessagePrefix(), "Caller on \"Crate\": ");
    // A component that was not added to any object still yields a message, with an empty name in
    // the quotes.
    Caller loose;
    EXPECT_EQ(loose.MessagePrefix(), "Caller on \"\": ");
}

TEST(SaturatingArithmetic, StopsAtTheLimitsInsteadOfWrapping) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(SaturatingAdd(2, 3), 5);
    EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
    // Operands of opposite sign cannot overflow a sum, so the result here is exact.
    EXPECT_EQ(SaturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(SaturatingMul(-4, 5), -20);
    // kMax / 2 + 1 is 2^62, and doubled it is 2^63, one more than kMax.
    EXPECT_EQ(SaturatingMul(kMax / 2 + 1, 2), kMax);
    // The magnitude of kMin is one larger than kMax, so negating it does not fit and stops at
    // kMax.
    EXPECT_EQ(SaturatingMul(kMin, -1), kMax);
    EXPECT_EQ(SaturatingMul(kMax, -2), kMin);
    EXPECT_EQ(SaturatingMul(kMin, 0), 0);
}

}  // namespace
