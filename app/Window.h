#pragma once
// The window build: an SDL2 window with an OpenGL 3.3 core context (in the browser, the page's
// canvas with WebGL 2). It feeds the mouse (the finger), the first finger of a touch screen and
// keys to the world's input, and lets the engine's renderer draw.

#include <memory>
#include <string>

namespace engine {
class World;
}

namespace app {

class Inspector;

class Window {
  public:
    struct Settings {
        int width = 1080;  // the size asked for, in pixels
        int height = 1920;
        // Shrink to fit the desktop (a window on a display); offscreen keeps the size exactly.
        bool fitToDesktop = true;
        bool vsync = false;
        bool inspector = false;  // shown from the start (F1 toggles it)
        std::string inspect;     // the object it shows first
    };
    // Whether a window can be shown: a display on the desktop, the page's canvas in a browser
    // (under node there is none).
    static bool HasDisplay();
    // Whether the window has the inspector (not in the browser).
    static bool HasInspector();
    // Null (with `error` set) when there is no display or no OpenGL 3.3.
    static std::unique_ptr<Window> Open(const Settings& settings, std::string& error);
    ~Window();

    // Feeds pending events to the world's input and keeps the screen size in step with the
    // window; false once the window was closed or Escape pressed.
    bool PumpEvents(engine::World& world);
    void Draw(engine::World& world);
    // Shows the frame; applies the vertical sync the game asks for.
    void Present();
    // True when the game's vertical sync setting paces frames (no need to sleep).
    bool SyncsToDisplay() const;
    // Writes what was drawn last as a PNG; false with `error` set on failure.
    bool Screenshot(const std::string& path, std::string& error);

    // Null when Dear ImGui could not start on this context.
    Inspector* GetInspector() const;

    int PixelWidth() const;
    int PixelHeight() const;

  private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
