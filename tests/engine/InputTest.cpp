#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"

using namespace engine;

namespace {

struct FrameState {
    bool down, held, up;
    float mouseX;
};

TEST(InputTest, ScriptDrivesThePointerLikeAFinger) {
    World world;
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(R"([
        {"t": 0.05, "press": [100, 200]},
        {"t": 0.10, "move": [160, 200], "duration": 0.05},
        {"t": 0.20, "release": true},
        {"t": 0.25, "key": "A"},
        {"t": 0.30, "key": "A", "down": false}
    ])",
                             error))
        << error;
    world.GetInput().SetScript(std::move(script));
    std::vector<FrameState> frames;
    for (int i = 0; i < 20; ++i) {
        world.Step(0.02f);
        const Input& in = world.GetInput();
        frames.push_back({in.PointerDown(), in.PointerHeld(), in.PointerUp(), in.GetAxis("Mouse X")});
    }
    const Input& in = world.GetInput();
    // Frame 3 (t = 0.06) presses; the glide runs over t = 0.10 .. 0.15; frame 10 (t = 0.20) releases.
    EXPECT_TRUE(frames[2].down && frames[2].held);
    EXPECT_FALSE(frames[1].held);
    EXPECT_TRUE(frames[3].held && !frames[3].down);
    EXPECT_TRUE(frames[9].up && !frames[9].held);
    EXPECT_FALSE(frames[10].up);
    float dragged = 0;
    for (const auto& f : frames)
        dragged += f.mouseX;
    EXPECT_NEAR(dragged, 60 * in.sensitivity, 1e-3);  // 60 px of movement in all
    EXPECT_FLOAT_EQ(in.PointerPosition().x, 160);
    EXPECT_TRUE(world.GetInput().ScriptFinished());
}

TEST(InputTest, KeysAndAPressReleasedWithinOneFrame) {
    World world;
    Input& in = world.GetInput();
    in.PressKey("A");
    world.Step(0.02f);
    EXPECT_TRUE(in.KeyDown("A") && in.KeyHeld("A"));
    world.Step(0.02f);
    EXPECT_FALSE(in.KeyDown("A"));
    EXPECT_TRUE(in.KeyHeld("A"));
    in.ReleaseKey("A");
    world.Step(0.02f);
    EXPECT_TRUE(in.KeyUp("A"));
    // A tap shorter than a frame still shows as down and up in the same frame.
    in.PressPointer({5, 5});
    in.ReleasePointer();
    world.Step(0.02f);
    EXPECT_TRUE(in.PointerDown() && in.PointerUp());
}

TEST(InputTest, BadScriptsAreRefusedWithTheEventNamed) {
    const struct {
        const char* text;
        const char* fault;
    } cases[] = {
        {"{", "not valid JSON"},
        {"{}", "array"},
        {R"([{"press": [1, 2]}])", "event 0"},
        {R"([{"t": -1, "release": true}])", "negative"},
        {R"([{"t": 0, "press": [1]}])", "\"press\" needs [x, y]"},
        {R"([{"t": 0, "release": true}, {"t": 1, "wave": true}])", "event 1"},
        {R"([{"t": 0, "move": [1, 2], "duration": -2}])", "duration"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.text << " -> " << error;
    }
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.LoadFile("/nonexistent/timeline.json", error));
    EXPECT_NE(error.find("/nonexistent/timeline.json"), std::string::npos);
}

}  // namespace
