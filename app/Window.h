#pragma once
// The window build: an SDL2 window with an OpenGL context that draws the world's drawn-state
// models (meshes, sprites, the interface overlay) and feeds the mouse in as the finger.

#include <memory>
#include <string>

namespace engine {
class World;
}

namespace app {

class Window {
  public:
    // Opens a window showing a logical screen of width x height pixels scaled to fit the
    // display. Null (with `error` set) when there is no display or no GL.
    static std::unique_ptr<Window> Open(int width, int height, std::string& error);
    ~Window();

    // Feeds pending events to the world's input; false once the window was closed.
    bool PumpEvents(engine::World& world);
    void Draw(engine::World& world);
    void Present();
    // Writes what was drawn last as a PNG; false with `error` set on failure.
    bool Screenshot(const std::string& path, std::string& error);

  private:
    Window() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
