#pragma once
// The world every game test starts from: engine and game components registered, a quiet
// captured log, platform defaults (a portrait 1080x1920 screen), an in-memory store, recorded
// haptics, analytics and opened addresses (never the real browser), random numbers seeded with
// 1234, and the content folder put back after the test. Helpers build objects from inline JSON,
// find them, and step the clock in 1/60 s frames.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/services/Url.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"

namespace Vellicor::testing {

inline constexpr float kFrame = 1.0f / 60.0f;

// Same rotation, whichever sign the quaternion has.
inline bool SameRotation(const engine::Quat& a, const engine::Quat& b, float tolerance = 1e-5f) {
    return std::abs(glm::dot(glm::normalize(a), glm::normalize(b))) > 1.0f - tolerance;
}

// The y Euler angle, signed, for swings around 0.
inline float Yaw(const engine::SceneNode& node) {
    return engine::DeltaAngle(0.0f, node.LocalEulerAngles().y);
}

// The z Euler angle in (-180, 180].
inline float SignedZ(const engine::SceneNode& node) {
    const float z = node.LocalEulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
}

// Runs a callback in its Update; its place in the frame follows its creation order.
class UpdateHook : public engine::Behaviour {
    ENGINE_COMPONENT(UpdateHook, "Test::UpdateHook")
  public:
    std::function<void()> onUpdate;
    void Update() override {
        if (onUpdate) onUpdate();
    }
};

// Counts its named call "Hit"; the target of bound events in the scenes.
class HitCounter : public engine::Behaviour {
    ENGINE_COMPONENT(HitCounter, "WidgetTest::HitCounter")
  public:
    HitCounter() {
        RegisterInvokable("Hit", [this] { ++hits; });
    }
    int hits = 0;
};

// Remembers where its node was, in its parent's space, when the object was switched off.
class DisableProbe : public engine::Behaviour {
    ENGINE_COMPONENT(DisableProbe, "WidgetTest::DisableProbe")
  public:
    void OnDisable() override {
        ++disables;
        lastLocalPosition = Node().LocalPosition();
    }
    int disables = 0;
    engine::Vec3 lastLocalPosition{0, 0, 0};
};

class TestWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterGameComponents();
        RegisterIfMissing<HitCounter>();
        RegisterIfMissing<DisableProbe>();
        engine::Platform::Reset();
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Haptics::Reset();
        engine::Analytics::Clear();
        engine::Random::Seed(1234);
        engine::ClearOpenedUrls();
        engine::SetUrlOpener([](const std::string&) { return true; });
        previousRoot_ = engine::Resources::Root();
        world.MakeCurrent();
    }

    void TearDown() override {
        engine::SetUrlOpener({});
        engine::ClearOpenedUrls();
        engine::Resources::Clear();
        engine::Resources::SetRoot(previousRoot_);
        engine::Log::SetEcho(true);
    }

    template <class T>
    static void RegisterIfMissing() {
        if (!engine::ComponentRegistry::IsRegistered(T::kTypeName)) engine::ComponentRegistry::Register<T>();
    }

    // Loads resources from this folder for the rest of the test.
    static void UseContent(const std::filesystem::path& root) { engine::Resources::SetRoot(root); }

    // Builds {"root": root} and places it; null (and a failed test) when the template is refused.
    engine::SceneObject* Build(const nlohmann::json& root, const char* name = "inline test scene") {
        auto tmpl = engine::Template::FromJson({{"root", root}}, name);
        EXPECT_TRUE(tmpl) << name << " did not compile: " << LastLogLine();
        return tmpl ? world.Instantiate(*tmpl) : nullptr;
    }

    // The same from JSON text; never null: a stand-in object (and a failed test) when refused.
    engine::SceneObject& Place(std::string_view rootJson) {
        auto tmpl = engine::Template::FromText("{\"root\": " + std::string(rootJson) + "}", "inline");
        if (!tmpl) {
            ADD_FAILURE() << "template refused: " << LastLogLine();
            return world.CreateObject("broken");
        }
        engine::SceneObject* root = world.Instantiate(*tmpl);
        if (!root) {
            ADD_FAILURE() << "template not placed";
            return world.CreateObject("broken");
        }
        return *root;
    }

    // Any object of that name, inactive ones included; null when there is none.
    engine::SceneObject* Find(std::string_view name) { return world.FindByName(name, true); }

    // The same, never null: a stand-in object (and a failed test) when there is none.
    engine::SceneObject& Named(std::string_view name) {
        engine::SceneObject* o = Find(name);
        if (!o) {
            ADD_FAILURE() << "no object named " << name;
            return world.CreateObject(std::string(name));
        }
        return *o;
    }

    template <class T>
    T* FindComponent(std::string_view name) {
        engine::SceneObject* o = Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }

    // Depth-first below `from` (itself included) by name, inactive objects included.
    static engine::SceneObject* FindBelow(engine::SceneObject& from, std::string_view name) {
        if (from.Name() == name) return &from;
        for (engine::SceneNode* child : from.Node().Children())
            if (auto* found = FindBelow(child->Object(), name)) return found;
        return nullptr;
    }

    // A direct child by name.
    static engine::SceneObject* Child(engine::SceneObject& parent, std::string_view name) {
        engine::SceneNode* n = parent.Node().FindChild(name);
        return n ? &n->Object() : nullptr;
    }

    engine::Camera& MakeCamera(const std::string& name, const engine::Vec3& eulerAngles = {0, 0, 0}) {
        engine::SceneObject& o = world.CreateObject(name);
        o.Node().SetLocalEulerAngles(eulerAngles);
        return o.AddComponent<engine::Camera>();
    }

    void Frames(int count) { world.StepFrames(count, kFrame); }
    void StepSeconds(double seconds) { world.StepSeconds(seconds, kFrame); }

    static size_t CountLogLines(std::string_view fragment) { return engine::Log::Count(fragment); }
    static std::string LogText() { return engine::Log::Text(); }
    static std::string LastLogLine() {
        return engine::Log::Lines().empty() ? std::string() : engine::Log::Lines().back().text;
    }
    static size_t CountHaptics(engine::HapticType type) { return engine::Haptics::Count(type); }

    engine::World world;

  private:
    std::filesystem::path previousRoot_;
};

}  // namespace Vellicor::testing
