/*
 * Opens an SDL window with its GL context, turns SDL events into engine input and passes frames to
 * the engine's renderer. The same small set of free functions is written twice, for the browser
 * and for the desktop, so the Window methods below them need no platform branches. Impl holds
 * everything that must be torn down, plus the drawable size in pixels, which pointer mapping,
 * drawing and screenshots share. A frame runs as PumpEvents, then Draw, then Present.
 */
#include "app/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#include "app/Inspector.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/gfx/Gfx.h"
#include "engine/services/Haptics.h"
#include "engine/services/Platform.h"

namespace app {

using engine::Vec2;

// What differs between the desktop and the browser: the GL context asked for, who paces the
// frames, whether there is anything to show a window on, and the inspector (desktop only).
namespace {

#if defined(__EMSCRIPTEN__)

// WebGL 2. The canvas is the window; the page's style sizes it, SDL keeps its pixels at the
// device's pixel ratio.
void AskForContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
}

// The browser shows a frame at each of its animation frames; a swap interval would instead
// change how the page calls the main loop.
bool SetSwapInterval(int) {
    return true;
}

// Asking for typeof first matters under node: touching an undeclared `document` directly would
// throw there instead of giving 0.
EM_JS(int, PageHasCanvas, (),
      { return typeof document != "undefined" && !!document.getElementById("canvas"); });

bool DisplayFound() {
    return PageHasCanvas() != 0;
}

// The page has no inspector: Dear ImGui is not part of the browser build.
Inspector* OpenInspector(SDL_Window*, SDL_GLContext, std::string& error) {
    error = "not in the browser";
    return nullptr;
}
void CloseInspector(Inspector*) {}
bool InspectorTakes(Inspector&, const SDL_Event&) {
    return false;
}
void DrawInspector(Inspector&, engine::World&) {}
bool InspectorBuilt() {
    return false;
}

#else

void AskForContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
}

// Returns whether the display will pace the frames. An interval above 1 that the driver refuses
// falls back to 1: for 2 it tries 2, then 1, and is true if either is accepted. With 0 nothing
// paces, so the answer is false even though the call may succeed.
bool SetSwapInterval(int wanted) {
    if (wanted == 0) {
        SDL_GL_SetSwapInterval(0);
        return false;
    }
    return SDL_GL_SetSwapInterval(wanted) == 0 || (wanted > 1 && SDL_GL_SetSwapInterval(1) == 0);
}

// Reads only the environment, so Open can still fail after a true. A variable that is set but
// empty counts as absent.
bool DisplayFound() {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

// Gives up the unique_ptr's ownership: the caller must hand the pointer to CloseInspector, as
// ~Impl does.
Inspector* OpenInspector(SDL_Window* window, SDL_GLContext gl, std::string& error) {
    return Inspector::Create(window, gl, error).release();
}
void CloseInspector(Inspector* inspector) {
    delete inspector;
}
bool InspectorTakes(Inspector& inspector, const SDL_Event& event) {
    return inspector.HandleEvent(event);
}
void DrawInspector(Inspector& inspector, engine::World& world) {
    inspector.Draw(world);
}
bool InspectorBuilt() {
    return true;
}

#endif

}  // namespace

bool Window::HasDisplay() {
    return DisplayFound();
}

bool Window::HasInspector() {
    return InspectorBuilt();
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    std::unique_ptr<engine::gfx::Renderer> renderer;
    Inspector* inspector = nullptr;  // owned
    int pixelW = 1, pixelH = 1;      // drawable size: the engine's screen
    // The start value lies outside the 0 to 4 that ApplySwapInterval clamps to, so its first call
    // reaches the driver.
    int swapInterval = -100;         // as last set
    bool vsyncWorks = false;
    // Means something only while fingerDown is true.
    SDL_FingerID finger = 0;
    bool fingerDown = false;

    // Also cleans up after an Open that failed halfway, hence the null checks. The renderer is
    // reset by hand because members are destroyed after this body, when the context would already
    // be gone. The inspector goes first, while the window and context it was made with still
    // exist.
    ~Impl() {
        CloseInspector(inspector);
        renderer.reset();  // its GL objects go before the context
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Sizes are kept at 1 or more, so a window with no area never yields a zero screen. The engine
    // hears of a size only when it differs from its own.
    void UpdateSize() {
        SDL_GL_GetDrawableSize(window, &pixelW, &pixelH);
        pixelW = std::max(pixelW, 1);
        pixelH = std::max(pixelH, 1);
        if (engine::Screen::Width() != pixelW || engine::Screen::Height() != pixelH)
            engine::Screen::SetSize(pixelW, pixelH);
    }

    // Window points (y down) to screen pixels (y up); the drawable may hold more pixels than the
    // window has points on a high-density display.
    Vec2 ToScreen(int x, int y) const {
        // The half moves the position to the middle of its window point. With a 540 x 960 window
        // and a 1080 x 1920 drawable both scales are 2, so a click at (0, 0) becomes (1, 1919).
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        const float sx = static_cast<float>(pixelW) / static_cast<float>(std::max(w, 1));
        const float sy = static_cast<float>(pixelH) / static_cast<float>(std::max(h, 1));
        return {(static_cast<float>(x) + 0.5f) * sx,
                static_cast<float>(pixelH) - (static_cast<float>(y) + 0.5f) * sy};
    }
    // SDL gives finger positions as fractions of the window, y down, so no window size is needed:
    // (0.25, 0.25) on 1080 x 1920 is (270, 1440).
    Vec2 FingerToScreen(float x, float y) const {
        return {x * static_cast<float>(pixelW), (1.0f - y) * static_cast<float>(pixelH)};
    }

    // The wanted value is stored even when the driver refuses it, so a refusal is not retried each
    // frame, only once the setting changes.
    void ApplySwapInterval() {
        const int wanted = std::clamp(engine::QualitySettings::VSyncCount(), 0, 4);
        if (wanted == swapInterval) return;
        swapInterval = wanted;
        vsyncWorks = SetSwapInterval(wanted);
    }
};

std::unique_ptr<Window> Window::Open(const Settings& settings, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // From here on an early return destroys Impl, which closes whatever was opened and balances
    // the SDL_InitSubSystem above.
    auto impl = std::make_unique<Impl>();
    int width = settings.width, height = settings.height;
    SDL_Rect usable{0, 0, width, height};
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool offscreen = driver && std::string(driver) == "offscreen";
    // The 1.0 in the minimum means the window is shrunk but never enlarged. Asking for 1080 x 1920
    // on a usable 1920 x 1040 gives min(1, 1.64, 0.498), so the window is 538 x 956.
    if (settings.fitToDesktop && !offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        // Portrait by default, as large as the desktop allows with room for the title bar.
        const float fit = std::min({1.0f, 0.92f * static_cast<float>(usable.w) / static_cast<float>(width),
                                    0.92f * static_cast<float>(usable.h) / static_cast<float>(height)});
        width = std::max(1, static_cast<int>(static_cast<float>(width) * fit));
        height = std::max(1, static_cast<int>(static_cast<float>(height) * fit));
    }
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // before both.
    AskForContext();
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    impl->window = SDL_CreateWindow("Vellicor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    impl->gl = SDL_GL_CreateContext(impl->window);
    if (!impl->gl) {
        error = std::string("cannot create an OpenGL context (3.3 core, or WebGL 2): ") + SDL_GetError();
        return nullptr;
    }
    impl->renderer = engine::gfx::Renderer::Create(error);
    if (!impl->renderer) return nullptr;
    // Needs the current context that SDL_GL_CreateContext leaves behind.
    impl->ApplySwapInterval();
    impl->UpdateSize();
    std::string inspectorError;
    // Failing here is not fatal: the window opens without an inspector, and the log mentions it
    // only if the settings asked for one.
    impl->inspector = OpenInspector(impl->window, impl->gl, inspectorError);
    if (impl->inspector) {
        impl->inspector->SetShown(settings.inspector || !settings.inspect.empty());
        impl->inspector->Select(settings.inspect);
    } else if (settings.inspector || !settings.inspect.empty()) {
        engine::Log::Warning("no inspector: " + inspectorError);
    }
    Impl* raw = impl.get();
    // The raw pointer stays good when `impl` moves into the window, since only its owner changes.
    // Every haptic type gives the same flash.
    engine::Haptics::SetSink([raw](engine::HapticType) { raw->renderer->Flash(4); });
    std::unique_ptr<Window> w(new Window());
    w->impl_ = std::move(impl);
    return w;
}

Window::~Window() {
    // The sink points into Impl, so it is cleared here, before impl_ is destroyed.
    engine::Haptics::SetSink({});
}

int Window::PixelWidth() const {
    return impl_->pixelW;
}
int Window::PixelHeight() const {
    return impl_->pixelH;
}

bool Window::PumpEvents(engine::World& world) {
    engine::Input& input = world.GetInput();
    Impl& d = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // The inspector sees events first and what it takes never reaches the game, Escape
        // included. SDL_QUIT bypasses it, so closing the window always works.
        if (e.type != SDL_QUIT && d.inspector && InspectorTakes(*d.inspector, e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) d.UpdateSize();
                break;
            // Touches arrive as fingers and again as a mouse; the mouse copies are skipped.
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                    input.PressPointer(d.ToScreen(e.button.x, e.button.y));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    // Moving first makes the release happen at the final position even if no
                    // motion event came before it.
                    input.MovePointer(d.ToScreen(e.button.x, e.button.y));
                    input.ReleasePointer();
                }
                break;
            case SDL_MOUSEMOTION:
                // Motion counts only with the left button held, like a finger on glass; hovering
                // is dropped.
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK))
                    input.MovePointer(d.ToScreen(e.motion.x, e.motion.y));
                break;
            case SDL_FINGERDOWN:
                // One finger at a time: a second one is ignored until the first lifts, and its
                // motion and release fail the id checks below.
                if (!d.fingerDown) {
                    d.fingerDown = true;
                    d.finger = e.tfinger.fingerId;
                    input.PressPointer(d.FingerToScreen(e.tfinger.x, e.tfinger.y));
                }
                break;
            case SDL_FINGERMOTION:
                if (d.fingerDown && e.tfinger.fingerId == d.finger)
                    input.MovePointer(d.FingerToScreen(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (d.fingerDown && e.tfinger.fingerId == d.finger) {
                    d.fingerDown = false;
                    input.MovePointer(d.FingerToScreen(e.tfinger.x, e.tfinger.y));
                    input.ReleasePointer();
                }
                break;
            case SDL_KEYDOWN:
                if (e.key.keysym.sym == SDLK_ESCAPE) return false;
                // Auto-repeat is dropped, so holding a key is one press. Press and release must
                // use the same naming to match up.
                if (!e.key.repeat) input.PressKey(SDL_GetKeyName(e.key.keysym.sym));
                break;
            case SDL_KEYUP:
                input.ReleaseKey(SDL_GetKeyName(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
    return true;
}

void Window::Draw(engine::World& world) {
    // Measured again each frame, so the size is right even when the inspector took the resize
    // event.
    impl_->UpdateSize();
    impl_->renderer->Draw(world, impl_->pixelW, impl_->pixelH);
    if (impl_->inspector) DrawInspector(*impl_->inspector, world);
}

Inspector* Window::GetInspector() const {
    return impl_->inspector;
}

void Window::Present() {
    // Checked at each frame, so a changed vertical sync setting takes effect at the next Present.
    impl_->ApplySwapInterval();
    SDL_GL_SwapWindow(impl_->window);
}

bool Window::SyncsToDisplay() const {
    return impl_->vsyncWorks;
}

bool Window::Screenshot(const std::string& path, std::string& error) {
    // Uses the stored size, which a resize handled in PumpEvents can change; call it after Draw
    // and before the next PumpEvents.
    const engine::gfx::Pixels pixels = impl_->renderer->ReadPixels(impl_->pixelW, impl_->pixelH);
    return engine::gfx::WritePng(path, pixels, error);
}

}  // namespace app
