#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Platform.h"

using namespace engine;

namespace {

// The tolerance is absolute and applies to each axis on its own, so callers scale it when the
// values grow.
void ExpectNear(const Vec3& a, const Vec3& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// GoogleTest builds a new fixture object for each test, so the world starts empty every time.
// Platform and Log are global and have to be reset by hand.
class RenderModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::Reset();
        Log::SetEcho(false);
        Log::Clear();
    }
    void TearDown() override {
        Platform::Reset();
        Log::SetEcho(true);
    }
    // The world owns the camera object, so the returned reference is good only while that object
    // exists. Repeated calls add further cameras to the same world.
    Camera& MakeCamera(const Vec3& position, const Vec3& euler, float fov = 60) {
        auto& o = world.CreateObject("camera");
        o.Node().SetPosition(position);
        o.Node().SetEulerAngles(euler);
        auto& c = o.AddComponent<Camera>();
        c.SetFieldOfView(fov);
        return c;
    }
    World world;
};

// ---- Camera ----

TEST_F(RenderModelTest, CameraProjectsByHand) {
    Screen::SetSize(1000, 500);
    Camera& c = MakeCamera({0, 0, 0}, {0, 0, 0}, 90);  // tan(45°) = 1: the edges are at x/z = ±2, y/z = ±1
    struct Case {
        Vec3 world;
        Vec3 screen;
    };
    // The z of a screen point is the depth. For {-10, -5, 10}, x/z = -1 is halfway to the left
    // edge, giving 500 - 250 = 250; y/z = -0.5 is halfway to the bottom, giving 250 - 125 = 125.
    const std::vector<Case> cases{
        {{0, 0, 10}, {500, 250, 10}},
        {{20, 0, 10}, {1000, 250, 10}},  // +x is the right of the screen
        {{0, 10, 10}, {500, 500, 10}},   // +y is the top
        {{-10, -5, 10}, {250, 125, 10}},
    };
    for (const Case& k : cases) {
        ExpectNear(c.WorldToScreenPoint(k.world), k.screen, 1e-3f);
        ExpectNear(c.ScreenToWorldPoint(k.screen), k.world, 1e-3f);
    }
    EXPECT_LT(c.WorldToScreenPoint({0, 0, -5}).z, 0);  // behind the camera
}

TEST_F(RenderModelTest, CameraRoundTripsAndCentreRayIsForward) {
    Screen::SetSize(1080, 1920);
    const std::vector<std::pair<Vec3, Vec3>> poses{
        {{0, 0, 0}, {0, 0, 0}}, {{3, 10, -7}, {27, 180, 0}}, {{-5, 2, 40}, {350, 270, 10}}};
    for (const auto& [pos, euler] : poses) {
        Camera& c = MakeCamera(pos, euler, 55);
        for (const Vec3& screen :
             {Vec3(540, 960, 5), Vec3(0, 0, 1), Vec3(1080, 1920, 200), Vec3(100, 1500, 33)}) {
            const Vec3 w = c.ScreenToWorldPoint(screen);
            // Rounding error grows with distance, so the tolerance does too: 0.002 at depth 1 and
            // 0.4 at depth 200.
            ExpectNear(c.WorldToScreenPoint(w), screen, 2e-3f * std::max(1.0f, screen.z));
            // The depth is the distance along the view axis.
            EXPECT_NEAR(glm::dot(w - pos, c.Node().Forward()), screen.z, 1e-3f * screen.z);
        }
        const Ray centre = c.ScreenPointToRay({540, 960});
        ExpectNear(centre.direction, c.Node().Forward(), 1e-5f);
        // Rays start on the near plane, not at the camera's position.
        ExpectNear(centre.origin, pos + c.Node().Forward() * c.nearClipPlane, 1e-4f);
        // Any point along the ray through a pixel must project back to that pixel; this takes the
        // bottom right corner, 50 units along the ray.
        const Vec3 along = c.WorldToScreenPoint(c.ScreenPointToRay({1080, 0}).GetPoint(50));
        EXPECT_NEAR(along.x, 1080, 0.05f);
        EXPECT_NEAR(along.y, 0, 0.05f);
    }
}

TEST_F(RenderModelTest, MainCameraIsTheActiveTaggedOne) {
    MakeCamera({}, {});  // untagged
    Camera& hidden = MakeCamera({}, {});
    hidden.Object().SetTag("MainCamera");
    // A tag alone is not enough: the object must be active and, as checked further down, the
    // camera component enabled. Otherwise Main returns null.
    hidden.Object().SetActive(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
    Camera& main = MakeCamera({}, {});
    main.Object().SetTag("MainCamera");
    EXPECT_EQ(Camera::Main(world), &main);
    main.SetEnabled(false);
    EXPECT_EQ(Camera::Main(world), nullptr);
}

// ---- Materials ----

TEST_F(RenderModelTest, RendererCopiesItsMaterialOnFirstAccess) {
    auto shared = std::make_shared<Material>("Track");
    shared->SetColor(Color(0.2f, 0.4f, 0.6f, 1));
    auto& a = world.CreateObject("a").AddComponent<MeshRenderer>();
    auto& b = world.CreateObject("b").AddComponent<MeshRenderer>();
    a.SetSharedMaterial(shared);
    b.SetSharedMaterial(shared);

    shared->SetTextureOffset(Material::kMainTexture, {0, 0.5f});  // through the asset: both see it
    EXPECT_EQ(b.GetSharedMaterial()->GetTextureOffset("_MainTex"), Vec2(0, 0.5f));

    // The first GetMaterial gives this renderer its own copy, with the colour and texture offset
    // of the shared one. From then on changes through it stay out of the asset and out of renderer
    // b.
    auto own = a.GetMaterial();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own, a.GetMaterial());  // copied once
    EXPECT_EQ(own->GetColor(), shared->GetColor());
    EXPECT_EQ(own->GetTextureOffset("_MainTex"), Vec2(0, 0.5f));
    own->SetColor(Color::Black());
    EXPECT_EQ(shared->GetColor(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(b.GetSharedMaterial(), shared);

    a.SetMaterial(shared);  // assigning shares again; the next access copies again
    EXPECT_NE(a.GetMaterial(), shared);
    // The variable own still holds the first copy alive, so a different pointer proves that a new
    // copy was made.
    EXPECT_NE(a.GetMaterial(), own);

    auto second = std::make_shared<Material>("Second");
    b.SetSharedMaterials({shared, second});
    // Every slot gets its own copy, not just the first, and a copy is recognisable by the suffix
    // added to its name.
    const auto& copies = b.GetMaterials();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], shared);
    EXPECT_NE(copies[1], second);
    EXPECT_EQ(copies[1]->Name(), "Second (Instance)");

    // Properties that were never set read as neutral values, white and a scale of 1, so callers
    // need not test for them.
    EXPECT_EQ(Material().GetColor("_Unset"), Color::White());
    EXPECT_EQ(Material().GetTextureScale("_MainTex"), Vec2(1, 1));
}

// ---- Effects ----

TEST_F(RenderModelTest, ParticleEffectPlaysEmitsAndStops) {
    auto& o = world.CreateObject("fx");
    auto& fx = o.AddComponent<ParticleEffect>();
    EXPECT_TRUE(fx.IsPlaying());  // plays on awake
    // Ends the run that began on awake before the fields change, so the counts below belong to the
    // new Play alone.
    fx.Stop(true);
    fx.loop = false;
    fx.duration = 1;
    fx.startLifetime = 0.5f;
    fx.emissionRate = 20;
    fx.burstCount = 5;
    fx.Play();
    // The burst comes out inside Play itself, before any frame has been stepped.
    EXPECT_EQ(fx.ParticleCount(), 5);
    const float dt = 1.0f / 64.0f;  // exact in binary, so counts are exact
    world.StepFrames(32, dt);       // 0.5 s
    // 32 frames of 1/64 s make 0.5 s; at 20 per second that is 10 particles, plus the burst of 5.
    // The next half second adds 10 more, giving 25.
    EXPECT_EQ(fx.EmittedCount(), 15);
    EXPECT_TRUE(fx.IsEmitting());
    world.StepFrames(32, dt);  // the run's 1 s is over: emission ends
    EXPECT_EQ(fx.EmittedCount(), 25);
    EXPECT_FALSE(fx.IsEmitting());
    EXPECT_TRUE(fx.IsPlaying());  // its last particles still live
    // 33 frames are just over the lifetime of 0.5 s, enough for a particle born at the very end of
    // the run to die. Only then does a run that ended by itself stop counting as playing.
    world.StepFrames(33, dt);
    EXPECT_FALSE(fx.IsPlaying());
    EXPECT_EQ(fx.ParticleCount(), 0);

    fx.loop = true;
    fx.burstCount = 0;
    fx.Play();
    // Turning emission off does not stop the effect: it goes on playing and just adds nothing. The
    // count is 0, not 25, because Play began a new one.
    fx.emissionEnabled = false;
    world.StepFrames(32, dt);
    EXPECT_TRUE(fx.IsPlaying());
    EXPECT_EQ(fx.EmittedCount(), 0);
    fx.emissionEnabled = true;
    world.StepFrames(32, dt);
    // Only the half second with emission on counts, 0.5 * 20 = 10. The time spent switched off is
    // not made up for.
    EXPECT_EQ(fx.EmittedCount(), 10);
    // An explicit Stop ends IsPlaying at once, while IsAlive stays true until the remaining
    // particles have died.
    fx.Stop();
    EXPECT_FALSE(fx.IsPlaying());
    EXPECT_TRUE(fx.IsAlive());
    world.StepFrames(60);
    EXPECT_FALSE(fx.IsAlive());

    // Switching the object off clears it; on again it plays again (play on awake).
    o.SetActive(false);
    EXPECT_FALSE(fx.IsPlaying());
    o.SetActive(true);
    EXPECT_TRUE(fx.IsPlaying());
}

TEST_F(RenderModelTest, TrailRecordsWhereItWentAndForgets) {
    auto& o = world.CreateObject("trail");
    auto& t = o.AddComponent<Trail>();
    t.time = 0.5f;
    t.minVertexDistance = 0.5f;
    // The object moves 0.25 per frame, so every second frame is far enough from the last point to
    // add one. The newest lies at x = 2.0 from i = 8; at i = 9 the object is at 2.25, only 0.25
    // further on.
    for (int i = 0; i < 10; ++i) {
        o.Node().SetPosition({static_cast<float>(i) * 0.25f, 0, 0});
        world.Step(0.1f);
    }
    // Points at least 0.5 apart, none older than 0.5 s.
    ASSERT_FALSE(t.Points().empty());
    for (size_t i = 1; i < t.Points().size(); ++i)
        EXPECT_GE(glm::length(t.Points()[i].position - t.Points()[i - 1].position), 0.5f - 1e-5f);
    for (const auto& p : t.Points())
        EXPECT_LT(p.age, 0.5f);
    EXPECT_NEAR(t.Points().back().position.x, 2.0f, 1e-5f);
    t.Clear();
    EXPECT_TRUE(t.Points().empty());
    t.emitting = false;
    // With emitting off, frames leave the cleared trail empty and don't even add a first point.
    world.StepFrames(3, 0.1f);
    EXPECT_TRUE(t.Points().empty());
}

// ---- Animator ----

TEST_F(RenderModelTest, DampedFloatApproachesTargetWithoutOvershoot) {
    auto& a = world.CreateObject("anim").AddComponent<Animator>();
    const float dt = 1.0f / 60.0f;
    float previous = 0;
    // 60 calls of 1/60 s cover one second, ten times the damping time of 0.1 s, so the value ends
    // up very close to the target.
    for (int i = 0; i < 60; ++i) {
        a.SetFloat("HandWeight", 1, 0.1f, dt);
        const float w = a.GetFloat("HandWeight");
        EXPECT_GE(w, previous);
        // Strict growth is asked for only in the first 20 calls. Later the value is so close to 1
        // that a step may be too small to change the float.
        if (i < 20) {
            EXPECT_GT(w, previous);
        }
        EXPECT_LE(w, 1.0f);
        if (i == 5) {
            EXPECT_LT(w, 0.9f);  // damped: not there after 0.1 s
        }
        previous = w;
    }
    EXPECT_GT(previous, 0.999f);
    // Back down, and a zero step changes nothing.
    a.SetFloat("HandWeight", 0, 0.1f, 0.2f);
    const float down = a.GetFloat("HandWeight");
    // One step of 0.2 s is twice the damping time. Even so the value must stop at or above the
    // target of 0 and not swing past it.
    EXPECT_LT(down, 1.0f);
    EXPECT_GE(down, 0.0f);
    a.SetFloat("HandWeight", 0, 0.1f, 0);
    EXPECT_EQ(a.GetFloat("HandWeight"), down);
    a.SetFloat("WalkBlend", 0.7f, 0, dt);  // no damping time: at once
    EXPECT_EQ(a.GetFloat("WalkBlend"), 0.7f);
    // A longer damping time moves more slowly.
    a.SetFloat("slow", 1, 1.0f, dt);
    a.SetFloat("fast", 1, 0.1f, dt);
    EXPECT_LT(a.GetFloat("slow"), a.GetFloat("fast"));
}

TEST_F(RenderModelTest, AnimatorTriggersPlayStatesInOrder) {
    auto& a = world.CreateObject("anim").AddComponent<Animator>();
    a.SetTrigger("Idle");
    a.SetTrigger("Walk");
    // Withdraws Idle before any frame runs, so only Walk is left for the pass to consume.
    a.ResetTrigger("Idle");
    EXPECT_FALSE(a.GetTrigger("Idle"));
    EXPECT_TRUE(a.GetTrigger("Walk"));
    world.Step(0.1f);
    EXPECT_FALSE(a.GetTrigger("Walk"));  // consumed by the pass
    EXPECT_EQ(a.CurrentState(), "Walk");
    // The log keeps triggers in the order they were set, including Idle, which was reset before it
    // could play.
    EXPECT_EQ(a.TriggerLog(), (std::vector<std::string>{"Idle", "Walk"}));

    a.speed = 2;
    a.Play("Run", 1, 0.25f);
    world.StepFrames(5, 0.1f);
    EXPECT_EQ(a.CurrentState(1), "Run");
    EXPECT_EQ(a.StartNormalizedTime(1), 0.25f);
    // Five frames of 0.1 s at speed 2 give 1.0 s. The start offset of 0.25 is reported on its own
    // and is not part of this time.
    EXPECT_NEAR(a.StateTime(1), 1.0f, 1e-5f);
    // Asking about a layer on which nothing was played gives an empty name, not an error.
    EXPECT_EQ(a.CurrentState(7), "");

    a.SetEnabled(false);
    a.SetTrigger("Attack");
    world.Step(0.1f);
    // The trigger is not lost either: it stays set because no pass has consumed it.
    EXPECT_TRUE(a.GetTrigger("Attack"));  // a disabled animator does not run
}

// Serves as the owner of an IK listener. Whether the callback runs depends on this component being
// enabled, and calls counts how often it did.
class HandsFollow : public Behaviour {
    ENGINE_COMPONENT(HandsFollow, "HandsFollow")
  public:
    Vec3 target{1, 2, 3};
    int calls = 0;
};

TEST_F(RenderModelTest, IKPassCallsListenersAndRecordsAppliedGoals) {
    auto& o = world.CreateObject("character");
    auto& a = o.AddComponent<Animator>();
    auto& hands = o.AddComponent<HandsFollow>();
    // The callback holds references to hands and a, so it may run only while both components
    // exist; registering it with hands as owner ties it to that component.
    a.AddIKListener(hands, [&](int layer) {
        EXPECT_EQ(layer, 0);
        ++hands.calls;
        a.SetIKPositionWeight(IKGoal::LeftHand, 2.0f);  // clamped
        a.SetIKPosition(IKGoal::LeftHand, hands.target);
        a.SetIKRotationWeight(IKGoal::LeftHand, 0.5f);
    });
    // Goals set in a callback become visible as applied goals only after a pass, so before the
    // first frame the weight is 0.
    EXPECT_EQ(a.AppliedIKGoal(IKGoal::LeftHand).positionWeight, 0);
    world.StepFrames(3);
    EXPECT_EQ(hands.calls, 3);
    EXPECT_EQ(a.IKPassCount(), 3);
    const IKGoalState& applied = a.AppliedIKGoal(IKGoal::LeftHand);
    EXPECT_EQ(applied.positionWeight, 1.0f);
    EXPECT_EQ(applied.rotationWeight, 0.5f);
    EXPECT_EQ(applied.position, Vec3(1, 2, 3));
    EXPECT_EQ(a.AppliedIKGoal(IKGoal::RightHand).positionWeight, 0);

    hands.SetEnabled(false);  // a disabled owner is skipped
    world.StepFrames(2);
    EXPECT_EQ(hands.calls, 3);
    // Passes are counted even when no listener runs: 3 + 2 = 5, and two more after the owner is
    // destroyed make 7.
    EXPECT_EQ(a.IKPassCount(), 5);
    hands.SetEnabled(true);
    // From here on hands must not be read, so only the animator's own counter is checked.
    world.Destroy(hands);
    world.StepFrames(2);
    EXPECT_EQ(a.IKPassCount(), 7);
}

// ---- Data ----

class RenderDataTest : public RenderModelTest {
  protected:
    void SetUp() override {
        RenderModelTest::SetUp();
        // JSON names components and assets by type, so these registrations must come before any
        // template or material is loaded.
        RegisterEngineComponents();
        ComponentRegistry::Register<Camera>();
        ComponentRegistry::Register<MeshRenderer>();
        ComponentRegistry::Register<ParticleEffect>();
        ComponentRegistry::Register<Animator>();
        DataAssetRegistry::Register<Material>();
        // The resource root is global. It is remembered here so that TearDown can put it back
        // before deleting the temporary folder.
        oldRoot = Resources::Root();
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("render_data_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Materials");
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so its contents are complete before anything loads it.
        std::ofstream(root / "Materials" / "Track.json")
            << R"({"type": "Material", "fields": {"color": [1, 0, 0, 1],
                 "textures": [{"slot": "_MainTex", "path": "Textures/Track", "offset": [0, 0.25]}],
                 "floats": [{"name": "_Glossiness", "value": 0.5}]}})";
        // This texture entry has no slot, which makes the whole material fail to load. Writing the
        // file does no harm by itself; it is read only when something asks for Materials/Broken.
        std::ofstream(root / "Materials" / "Broken.json")
            << R"({"type": "Material", "fields": {"textures": [{"path": "Textures/NoSlot"}]}})";
        Resources::SetRoot(root);
    }
    void TearDown() override {
        Resources::SetRoot(oldRoot);
        std::filesystem::remove_all(root);
        RenderModelTest::TearDown();
    }
    std::filesystem::path root, oldRoot;
};

TEST_F(RenderDataTest, ComponentsAndMaterialsLoadFromData) {
    auto t = Template::FromText(R"({"root": {"name": "Thing", "components": [
        {"type": "Camera", "fields": {"fieldOfView": 70, "nearClipPlane": 0.5}},
        {"type": "MeshRenderer", "fields": {"mesh": "Cube", "materials": [{"asset": "Materials/Track"}]}},
        {"type": "ParticleEffect", "fields": {"playOnAwake": false, "startColor": [0, 1, 0, 1]}},
        {"type": "Animator", "fields": {"defaultState": "Idle", "speed": 1.5}}]}})",
                                "inline");
    ASSERT_TRUE(t);
    SceneObject* o = world.Instantiate(*t);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetComponent<Camera>()->FieldOfView(), 70);
    EXPECT_EQ(o->GetComponent<Camera>()->nearClipPlane, 0.5f);
    // The asset path has no extension; Materials/Track stands for Track.json below the temporary
    // root.
    auto material = o->GetComponent<MeshRenderer>()->GetSharedMaterial();
    ASSERT_TRUE(material);
    EXPECT_EQ(material->GetColor(), Color(1, 0, 0, 1));
    EXPECT_EQ(material->GetTexture("_MainTex"), "Textures/Track");
    EXPECT_EQ(material->GetTextureOffset("_MainTex"), Vec2(0, 0.25f));
    EXPECT_EQ(material->GetFloat("_Glossiness"), 0.5f);
    // An effect plays on awake by default, so playOnAwake must be read from the data before the
    // effect wakes.
    EXPECT_FALSE(o->GetComponent<ParticleEffect>()->IsPlaying());
    EXPECT_EQ(o->GetComponent<ParticleEffect>()->startColor, Color(0, 1, 0, 1));
    // The default state is current straight away, with no frame stepped.
    EXPECT_EQ(o->GetComponent<Animator>()->CurrentState(), "Idle");

    // A clone shares the material asset.
    SceneObject* copy = Clone(*o);
    ASSERT_TRUE(copy);
    // The same pointer is expected, not just equal contents: cloning must not trigger the copy
    // that GetMaterial makes.
    EXPECT_EQ(copy->GetComponent<MeshRenderer>()->GetSharedMaterial(), material);
    EXPECT_EQ(copy->GetComponent<Camera>()->FieldOfView(), 70);
}

TEST_F(RenderDataTest, BadValuesAreReportedWithTheirFile) {
    struct Case {
        const char* json;
        const char* fault;
    };
    const std::vector<Case> cases{
        {R"({"root": {"components": [{"type": "Camera", "fields": {"nearClipPlane": 0}}]}})", "clip planes"},
        {R"({"root": {"components": [{"type": "Camera", "fields": {"fieldOfView": 200}}]}})", "fieldOfView"},
        {R"({"root": {"components": [{"type": "ParticleEffect", "fields": {"emissionRate": -1}}]}})",
         "must not be negative"},
        {R"({"root": {"components": [{"type": "ParticleEffect", "fields": {"fadeStart": 1.5}}]}})",
         "fadeStart must lie in [0, 1]"},
        {R"({"root": {"components": [{"type": "ParticleEffect", "fields": {"endSize": -2}}]}})",
         "endSize must not be negative"},
        {R"({"root": {"components": [{"type": "ParticleEffect", "fields": {"spread": 400}}]}})", "spread"},
        {R"({"root": {"components": [{"type": "MeshRenderer", "fields": {"materials": [{"asset": "Materials/Broken"}]}}]}})",
         "Materials/Broken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Log::Clear();
        auto t = Template::FromText(c.json, "BadThing");
        EXPECT_FALSE(t);
        EXPECT_TRUE(Log::Contains(c.fault));
    }
    EXPECT_FALSE(Resources::Load<Material>("Materials/Broken"));
    EXPECT_TRUE(Log::Contains("Broken.json"));
    EXPECT_TRUE(Log::Contains("without a slot"));
}

// The surface fields: read with the material, copied with it, and refused out of range with
// the file named.
TEST_F(RenderDataTest, MaterialSurfaceFieldsLoadAndBadOnesAreReported) {
    std::ofstream(root / "Materials" / "Windows.json")
        << R"({"type": "Material", "fields": {"variation": 0.2, "litShare": 0.35, "litColor": "#FF8000"}})";
    auto windows = Resources::Load<Material>("Materials/Windows");
    ASSERT_TRUE(windows);
    EXPECT_FLOAT_EQ(windows->GetSurface().variation, 0.2f);
    EXPECT_FLOAT_EQ(windows->GetSurface().litShare, 0.35f);
    EXPECT_EQ(windows->GetSurface().litColor, Color(1, 128.0f / 255.0f, 0, 1));
    EXPECT_FLOAT_EQ(windows->CloneInstance()->GetSurface().litShare, 0.35f);
    struct Case {
        const char* name;
        const char* fields;
        const char* fault;
    };
    const std::vector<Case> cases{
        {"Speckled", R"("variation": 1.5)", "variation is 1.5"},
        {"Dimmed", R"("variation": -0.1)", "variation is -0.1"},
        {"AllLit", R"("litShare": 2)", "litShare is 2"},
        {"Unlit", R"("litShare": -1)", "litShare is -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(root / "Materials" / (std::string(c.name) + ".json"))
            << R"({"type": "Material", "fields": {)" << c.fields << "}}";
        Log::Clear();
        EXPECT_FALSE(Resources::Load<Material>(std::string("Materials/") + c.name));
        EXPECT_TRUE(Log::Contains(std::string(c.name) + ".json"));
        EXPECT_TRUE(Log::Contains(c.fault));
    }
}

}  // namespace

namespace {

// A looping effect whose cycle is shorter than the clock can resolve must not hang the frame.
TEST_F(RenderModelTest, TinyLoopingCycleStillEndsTheFrame) {
    auto& fx = world.CreateObject("fx").AddComponent<ParticleEffect>();
    fx.loop = true;
    fx.duration = 1e-10f;
    fx.Play();
    // Even a frame of 0.02 s would hold 200 million cycles of 1e-10 s, so working through them one
    // by one would stall. Returning from this call is the main check; the effect must also still
    // be playing, since a loop has no end.
    world.StepFrames(3);
    EXPECT_TRUE(fx.IsPlaying());
}

}  // namespace
