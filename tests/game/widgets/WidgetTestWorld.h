#pragma once
// A world for the quality and widget tests: platform defaults, a quiet captured log, recorded
// haptics and opened addresses (never the real browser), an in-memory store, seeded random
// numbers, and the component types the inline scenes use.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/CameraDepth.h"
#include "engine/render/Render.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/ObjectPool.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/services/Url.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/RegisterWidgets.h"

namespace Vellicor::widget_testing {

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

class WidgetTestWorld : public ::testing::Test {
  protected:
    static constexpr float kFrame = 1.0f / 60.0f;

    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterGameComponents();
        RegisterWidgetComponents();
        RegisterIfMissing<engine::Camera>();
        RegisterIfMissing<engine::Button>();
        RegisterIfMissing<engine::Image>();
        RegisterIfMissing<engine::SpriteRenderer>();
        RegisterIfMissing<engine::TextLabel>();
        RegisterIfMissing<HitCounter>();
        RegisterIfMissing<DisableProbe>();
        engine::Platform::Reset();
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Haptics::Reset();
        engine::Random::Seed(1234);
        engine::ClearOpenedUrls();
        engine::SetUrlOpener([](const std::string&) { return true; });
        world.MakeCurrent();
    }

    void TearDown() override {
        engine::SetUrlOpener({});
        engine::ClearOpenedUrls();
        engine::Log::SetEcho(true);
    }

    template <class T>
    static void RegisterIfMissing() {
        if (!engine::ComponentRegistry::IsRegistered(T::kTypeName)) engine::ComponentRegistry::Register<T>();
    }

    engine::SceneObject* Build(const nlohmann::json& root) {
        auto tmpl = engine::Template::FromJson({{"root", root}}, "inline test scene");
        EXPECT_TRUE(tmpl) << "inline test scene did not compile: " << LogText();
        return tmpl ? world.Instantiate(*tmpl) : nullptr;
    }

    engine::SceneObject* Find(std::string_view name) { return world.FindByName(name, true); }

    template <class T>
    T* FindComponent(std::string_view name) {
        engine::SceneObject* o = Find(name);
        return o ? o->GetComponent<T>() : nullptr;
    }

    void StepSeconds(double seconds) { world.StepSeconds(seconds, kFrame); }

    static size_t CountLogLines(std::string_view fragment) { return engine::Log::Count(fragment); }

    static std::string LogText() { return engine::Log::Text(); }

    // The z Euler angle in (-180, 180].
    static float SignedZ(const engine::SceneNode& node) {
        const float z = node.LocalEulerAngles().z;
        return z > 180.0f ? z - 360.0f : z;
    }

    engine::World world;
};

}  // namespace Vellicor::widget_testing
