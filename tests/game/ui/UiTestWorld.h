/*
 * Resets the process-wide services before each test, then lets the test build a scene from inline
 * JSON and look up its objects by name. Component types are registered in SetUp, ahead of the
 * first Build that needs them.
 */
#pragma once
// A world with a quiet log, a clear haptics record and a portrait screen, for the interface
// tests.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/Platform.h"
#include "game/GameRegistry.h"

namespace Vellicor::testing {

class UiTestWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterGameComponents();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Haptics::Reset();
        engine::Screen::SetSize(1080, 1920);
        world.MakeCurrent();
    }
    void TearDown() override { engine::Log::SetEcho(true); }

    // A template that fails to compile is reported as a non-fatal failure and gives null, so the
    // test goes on and has to check the result before using it.
    engine::SceneObject* Build(const nlohmann::json& root) {
        auto tmpl = engine::Template::FromJson({{"root", root}}, "ui test scene");
        // The last log line explains the failure; the empty check is needed because back() on an
        // empty list is undefined.
        EXPECT_TRUE(tmpl) << (engine::Log::Lines().empty() ? "" : engine::Log::Lines().back().text);
        return tmpl ? world.Instantiate(*tmpl) : nullptr;
    }

    // Depth-first search by name, inactive objects included.
    static engine::SceneObject* Find(engine::SceneObject& from, std::string_view name) {
        // The starting object itself is tested first, and among duplicates the first one in
        // depth-first order wins.
        if (from.Name() == name) return &from;
        for (engine::SceneNode* child : from.Node().Children())
            if (auto* found = Find(child->Object(), name)) return found;
        return nullptr;
    }

    static size_t CountHaptics(engine::HapticType type) { return engine::Haptics::Count(type); }

    engine::World world;
};

}  // namespace Vellicor::testing
