#pragma once
// A world with a quiet log, a seeded generator and 1/60 s frames, plus helpers to build objects
// from inline JSON and to compare poses, for the shared helpers' tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/render/Render.h"
#include "engine/services/Log.h"
#include "engine/services/Platform.h"
#include "engine/services/Random.h"
#include "game/GameRegistry.h"

namespace Vellicor::testing {

constexpr float kFrame = 1.0f / 60.0f;

// Same rotation, whichever sign the quaternion has.
inline bool SameRotation(const engine::Quat& a, const engine::Quat& b, float tolerance = 1e-5f) {
    return std::abs(glm::dot(glm::normalize(a), glm::normalize(b))) > 1.0f - tolerance;
}

inline float Yaw(const engine::SceneNode& node) {
    return engine::DeltaAngle(0.0f, node.LocalEulerAngles().y);  // signed, for swings around 0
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

// Where a component acting in one pass (0 frame, 1 late frame, 2 physics step) shows a change
// made by an earlier Update: to a later Update of the same frame, and at the end of the frame.
struct PassCase {
    const char* loopType;
    bool seenByLaterUpdate;
    bool seenAtFrameEnd;
};
inline constexpr PassCase kPassCases[] = {
    {"Frame", true, true}, {"LateFrame", false, true}, {"PhysicsStep", false, false}};

class CommonTestWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::RegisterEngineComponents();
        RegisterGameComponents();
        engine::Log::SetEcho(false);
        engine::Log::Clear();
        engine::Random::Seed(1234);
        engine::Screen::SetSize(1080, 1920);
        world.MakeCurrent();
    }
    void TearDown() override { engine::Log::SetEcho(true); }

    // Builds {"root": root} and places it; fails the test when the template is refused.
    engine::SceneObject& Build(std::string_view rootJson) {
        auto tmpl = engine::Template::FromText("{\"root\": " + std::string(rootJson) + "}", "inline");
        if (!tmpl) {
            ADD_FAILURE() << "template refused";
            return world.CreateObject("broken");
        }
        engine::SceneObject* root = world.Instantiate(*tmpl);
        if (!root) {
            ADD_FAILURE() << "template not placed";
            return world.CreateObject("broken");
        }
        return *root;
    }

    engine::SceneObject& Find(std::string_view name) {
        engine::SceneObject* o = world.FindByName(name, true);
        if (!o) {
            ADD_FAILURE() << "no object named " << name;
            return world.CreateObject(std::string(name));
        }
        return *o;
    }

    engine::Camera& MakeCamera(const std::string& name, const engine::Vec3& eulerAngles = {0, 0, 0}) {
        engine::SceneObject& o = world.CreateObject(name);
        o.Node().SetLocalEulerAngles(eulerAngles);
        return o.AddComponent<engine::Camera>();
    }

    void Frames(int count) { world.StepFrames(count, kFrame); }

    engine::World world;
};

}  // namespace Vellicor::testing
