#pragma once
// A small game scene (wallet, progress bar, end screens, game manager) and a runner level built
// from inline JSON: a straight track along +z, the runner with its swerve control, model, lean
// node, balloons, power bar and tap panel, four power stages, and a finish with a boss of two
// bodies and a row of score blocks. Tests add track objects (pickups, gates, carpets...) where
// the runner will pass them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/physics/Physics.h"
#include "game/common/Utils.h"
#include "game/core/GameManager.h"
#include "game/core/LevelEndScreenBase.h"
#include "game/core/LevelManager.h"
#include "game/economy/CurrencyManager.h"
#include "game/runner/EnemyController.h"
#include "game/runner/FinishSection.h"
#include "game/runner/PlayerController.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::runnertest {

using testing::kFrame;

inline int CountEvents(const char* name) {
    int n = 0;
    for (const auto& e : engine::Analytics::Events())
        if (e.name == name) ++n;
    return n;
}

inline int Frames(double seconds) {
    return static_cast<int>(seconds * 60.0 + 0.5);
}

inline constexpr const char* kSceneJson = R"({"root": {"name": "Scene", "children": [
  {"id": "wallet", "name": "Wallet", "components": [{"type": "Vellicor::CurrencyManager"}]},
  {"id": "canvas", "name": "Canvas", "layer": "UI", "components": [{"type": "Canvas"}, {"type": "RectNode"}],
   "children": [
    {"id": "bar", "name": "ProgressBar", "layer": "UI", "components": [
       {"type": "RectNode"},
       {"type": "Vellicor::LevelProgressBar", "fields": {"_progressSlider": {"ref": "barSlider"}}}],
     "children": [{"id": "barSlider", "name": "Slider", "layer": "UI", "components": [{"type": "RectNode"}, {"type": "Slider"}]}]},
    {"id": "win", "name": "Win", "active": false, "layer": "UI", "components": [{"type": "Vellicor::LevelEndScreenBase", "fields": {"isWinScreen": true}}]},
    {"id": "lose", "name": "Lose", "active": false, "layer": "UI", "components": [{"type": "Vellicor::LevelEndScreenBase"}]}]},
  {"id": "gm", "name": "GameManager", "components": [{"type": "Vellicor::GameManager", "fields": {
     "_testLevel": -99, "coinManager": {"ref": "wallet"}, "levelProgressBar": {"ref": "bar"},
     "_winScreen": {"ref": "win"}, "_loseScreen": {"ref": "lose"}}}]}
]}})";

// The level: track along +z from 0 to 200, the finish line at z 150.
std::string LevelJson(std::string_view extraChildren, std::string_view playerFields = "");

// Builds the scene and the level (with `extraChildren` added to the level root) and wires the
// game manager to them, the way GameManager places a level.
class RunnerTest : public testing::TestWorld {
  protected:
    void SetUp() override;

    // Builds the level; returns the runner.
    PlayerController& Place(std::string_view extraChildren = "", std::string_view playerFields = "");
    void Seconds(double s) { world.StepFrames(runnertest::Frames(s), kFrame); }
    // Presses, drags horizontally by dx pixels over `frames` frames, and optionally releases.
    void Drag(float dx, int frames, bool release = true);

    GameManager* gm = nullptr;
    CurrencyManager* wallet = nullptr;
    LevelEndScreenBase* win = nullptr;
    LevelEndScreenBase* lose = nullptr;
    PlayerController* runner = nullptr;
    FinishSection* finish = nullptr;
    EnemyController* boss = nullptr;
};

}  // namespace Vellicor::runnertest
