/*
 * Builds a fresh, repeatable world before each wallet test and puts the shared engine state back
 * afterwards. SetUp registers the component types, points the resource root at a folder of
 * generated coin templates and resets the store, log, haptics, random seed and screen size before
 * it makes the world current. Tests then build scenes from JSON and read the log and haptics
 * through the static helpers. The template folder is written once per process and shared by its
 * tests.
 */
#pragma once
// A world with an in-memory store, quiet log, seeded random numbers and a content folder of
// coin templates, for the wallet's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/ObjectPool.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"

namespace Vellicor::testing {

class EconomyTestWorld : public ::testing::Test {
  protected:
    // The process id in the name keeps test processes that run side by side from writing to, or
    // deleting, each other's folder.
    static const std::filesystem::path& ContentDir() {
        static const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vellicor-economy-" + std::to_string(getpid()));
        return dir;
    }
    static std::filesystem::path ContentRoot() {
        static const std::filesystem::path root = [] {
            const auto& dir = ContentDir();
            std::filesystem::create_directories(dir / "Templates");
            auto write = [&](const char* name, const nlohmann::json& j) {
                std::ofstream(dir / "Templates" / name) << j.dump(2);
            };
            write(
                "Coin2D.json",
                {{"root", {{"name", "Coin2D"}, {"components", {{{"type", "Vellicor::Move2DObjectToUI"}}}}}}});
            write(
                "Coin3D.json",
                {{"root", {{"name", "Coin3D"}, {"components", {{{"type", "Vellicor::Move3DObjectToUI"}}}}}}});
            write("PlainCoin.json", {{"root", {{"name", "PlainCoin"}}}});
            // ContentDir's static path is built before this handler is registered, so it is
            // destroyed after the handler runs and is still valid here. The error_code overload
            // keeps a failed delete from throwing during exit.
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(ContentDir(), ec);
            });
            return dir;
        }();
        return root;
    }

    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterGameComponents();
        // Must be read before SetRoot replaces it, since TearDown restores this value.
        previousRoot_ = engine::Resources::Root();
        engine::Resources::SetRoot(ContentRoot());
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Haptics::Reset();
        engine::Random::Seed(1234);
        engine::Screen::SetSize(1080, 1920);
        world.MakeCurrent();
    }

    void TearDown() override {
        engine::Resources::SetRoot(previousRoot_);
        engine::Log::SetEcho(true);
    }

    // Wraps the given object under "root" and instantiates it. A template that fails to parse
    // records a test failure with the last log line and returns null, but the calling test carries
    // on.
    engine::SceneObject* Build(const nlohmann::json& root, const char* name = "test scene") {
        auto tmpl = engine::Template::FromJson({{"root", root}}, name);
        EXPECT_TRUE(tmpl) << name << ": "
                          << (engine::Log::Lines().empty() ? "" : engine::Log::Lines().back().text);
        return tmpl ? world.Instantiate(*tmpl) : nullptr;
    }

    static engine::SceneObject* Child(engine::SceneObject& parent, std::string_view name) {
        engine::SceneNode* n = parent.Node().FindChild(name);
        return n ? &n->Object() : nullptr;
    }

    static size_t CountLogLines(std::string_view fragment) { return engine::Log::Count(fragment); }

    static std::string LogText() { return engine::Log::Text(); }

    static size_t CountHaptics(engine::HapticType type) { return engine::Haptics::Count(type); }

    engine::World world;

  private:
    std::filesystem::path previousRoot_;
};

}  // namespace Vellicor::testing
