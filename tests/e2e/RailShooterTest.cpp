// The rail shooter end to end: the real game scene with the real levels and templates.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Analytics.h"
#include "engine/services/Haptics.h"
#include "engine/core/Log.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/spline/Spline.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"
#include "game/core/GameManager.h"
#include "game/economy/CurrencyManager.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/TankDamage.h"
#include "game/shooter/Tutorial.h"

namespace {

using engine::SceneObject;
using engine::World;
using Vellicor::GameManager;

constexpr float kFrame = 1.0f / 60.0f;

class RailShooterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Platform::Reset();
        engine::Random::Reset();
        engine::Analytics::Clear();
        engine::Haptics::Reset();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Screen::SetSize(1080, 1920);
    }
    void TearDown() override { engine::Log::SetEcho(true); }

    GameManager* Load(int level) {
        engine::KeyValueStore::Current().SetInt(GameManager::KEY_LEVEL_INDEX, level - 1);
        if (!engine::Scenes::Of(world).LoadScene(0)) return nullptr;
        world.Step(kFrame);
        return GameManager::Instance.Get();
    }
    SceneObject* Find(std::string_view name) { return world.FindByName(name, true); }
    SceneObject& Tank() { return *world.FindWithTag("Player"); }
    void Frames(int n) { world.StepFrames(n, kFrame); }
    void Press(engine::Vec2 at = {540, 900}) {
        world.GetInput().PressPointer(at);
        world.Step(kFrame);
    }
    void Release() {
        world.GetInput().ReleasePointer();
        world.Step(kFrame);
    }
    static std::string LogText() {
        std::string text;
        for (const engine::LogLine& line : engine::Log::Lines())
            text += line.text + "\n";
        return text;
    }

    World world;
};

TEST_F(RailShooterTest, DISABLED_Debug) {
    GameManager* gm = Load(1);
    ASSERT_TRUE(gm) << LogText();
    Press();
    Release();
    Frames(240);
    std::cout << "runOnce " << world.FindComponent<Vellicor::Tutorial>()->HasStoppedTank() << " release hint "
              << Find("ReleaseToFire")->ActiveInHierarchy() << " tutorial at "
              << world.FindComponent<Vellicor::Tutorial>()->Node().Position().z << "\n";
    std::cout << "tank " << Tank().Node().Position().z << " speed "
              << Tank().GetComponent<engine::SplineFollower>()->followSpeed << " spline "
              << (Tank().GetComponent<engine::SplineFollower>()->GetSpline() != nullptr) << "\n"
              << LogText();
}

}  // namespace
