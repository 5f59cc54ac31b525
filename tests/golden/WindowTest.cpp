// The window's side of input: SDL events (mouse, touch, keys, resizes) reach the world's
// engine::Input in screen pixels, as the finger, through the same calls a timeline uses. Runs on
// SDL's offscreen driver, events pushed into SDL's queue.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/Window.h"
#include "engine/core/World.h"
#include "engine/services/Platform.h"

namespace {

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Platform::Reset();
        // SDL reads the variable when video starts, so it has to be set before the window opens.
        // The 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string error;
        app::Window::Settings settings;
        settings.width = 270;
        settings.height = 480;
        settings.fitToDesktop = false;
        window = app::Window::Open(settings, error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // window without checking it.
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override {
        // Closes the window while the world, a member of the fixture, still exists.
        window.reset();
        engine::Platform::Reset();
    }

    // SDL copies the event into its queue, so a local one will do. A failed assertion leaves only
    // this helper; the test itself continues.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        // SDL_Event is a union, so only the member that belongs to the type may be filled in.
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.which = which;
            e.button.button = SDL_BUTTON_LEFT;
        }
        Push(e);
    }
    // SDL gives touch positions as fractions of the window, from 0 to 1 with y downwards, not as
    // pixels.
    static void Finger(Uint32 type, float x, float y, SDL_FingerID id = 1) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.fingerId = id;
        Push(e);
    }
    static void Key(Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        Push(e);
    }
    // Passes the queued events to the world and then steps it one frame. The result is false once
    // the window has been asked to quit, though the step still runs.
    bool Pump() {
        const bool open = window->PumpEvents(world);
        world.Step(1.0f / 60.0f);
        return open;
    }

    std::unique_ptr<app::Window> window;
    engine::World world;
};

TEST_F(WindowTest, TheMouseIsTheFingerInScreenPixelsWithYUp) {
    EXPECT_EQ(engine::Screen::Width(), 270);
    EXPECT_EQ(engine::Screen::Height(), 480);
    const engine::Input& input = world.GetInput();
    Mouse(SDL_MOUSEBUTTONDOWN, 27, 48);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(input.PointerDown());
    // 27 + 0.5 gives 27.5, and 480 - 48 - 0.5 gives 431.5.
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(27.5f, 431.5f));  // pixel centres, y from the bottom
    Mouse(SDL_MOUSEMOTION, 127, 148);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(input.PointerHeld());
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(127.5f, 331.5f));
    Mouse(SDL_MOUSEBUTTONUP, 130, 150);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(input.PointerUp());
    // The button was released away from the last motion event, so the release must carry its own
    // position.
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(130.5f, 329.5f));
}

TEST_F(WindowTest, ATouchIsTheFingerOnceAndItsMouseCopyIsSkipped) {
    const engine::Input& input = world.GetInput();
    Finger(SDL_FINGERDOWN, 0.5f, 0.25f);
    // SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a touch. Had it counted, the
    // pointer would be at (10.5, 469.5).
    Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID);
    Finger(SDL_FINGERDOWN, 0.9f, 0.9f, 2);  // a second finger is not the finger
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(input.PointerDown());
    // 0.5 * 270 is 135 and (1 - 0.25) * 480 is 360; fractions get no half-pixel shift.
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(135, 360));
    Finger(SDL_FINGERMOTION, 0.9f, 0.9f, 2);
    Finger(SDL_FINGERMOTION, 0.25f, 0.5f);
    ASSERT_TRUE(Pump());
    EXPECT_EQ(input.PointerPosition(), engine::Vec2(67.5f, 240));
    Finger(SDL_FINGERUP, 0.25f, 0.5f);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(input.PointerUp());
}

TEST_F(WindowTest, KeysGoToTheGameAndEscapeQuits) {
    Key(SDL_KEYDOWN, SDLK_a);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(world.GetInput().KeyDown("A"));
    Key(SDL_KEYUP, SDLK_a);
    ASSERT_TRUE(Pump());
    EXPECT_TRUE(world.GetInput().KeyUp("A"));
    Key(SDL_KEYDOWN, SDLK_ESCAPE);
    EXPECT_FALSE(Pump());
}

TEST_F(WindowTest, AResizedWindowResizesTheScreenAndTheDrawing) {
    // The window's GL context is current on this thread, which gives the test the SDL handle to
    // resize.
    SDL_Window* w = SDL_GL_GetCurrentWindow();
    ASSERT_TRUE(w);
    SDL_SetWindowSize(w, 480, 270);  // turned landscape
    ASSERT_TRUE(Pump());
    window->Draw(world);
    EXPECT_EQ(engine::Screen::Width(), 480);
    EXPECT_EQ(engine::Screen::Height(), 270);
    EXPECT_EQ(window->PixelWidth(), 480);
    // The pointer maps over the new size.
    Mouse(SDL_MOUSEBUTTONDOWN, 479, 0);
    ASSERT_TRUE(Pump());
    // The top row is now 270 - 0 - 0.5 = 269.5; with the old height it would be 479.5.
    EXPECT_EQ(world.GetInput().PointerPosition(), engine::Vec2(479.5f, 269.5f));
}

}  // namespace
