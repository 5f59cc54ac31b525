#pragma once
// The drawing facility: draws a world's render models (cameras, mesh and sprite renderers,
// particle effects, trails, the interface) with OpenGL 3.3 core. The caller owns the context:
// create the renderer once it is current, draw a frame into the default framebuffer, and read
// the pixels back for screenshots. Nothing outside engine/gfx/ sees a GL type.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class World;
}

namespace engine::gfx {

struct FrameStats {
    int drawCalls = 0;
    int meshInstances = 0;
    int flatTriangles = 0;  // sprites, particles, trails, interface
};

// An RGB image, rows top-down.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

class Renderer {
  public:
    // Needs a current OpenGL 3.3 core context; null with `error` set otherwise.
    static std::unique_ptr<Renderer> Create(std::string& error);
    ~Renderer();

    // Draws the world over a framebuffer of width x height pixels, which should be the screen
    // size the world's cameras and interface use (engine::Screen).
    void Draw(World& world, int width, int height);
    // A brief white flash over the next frames (a haptic pulse made visible).
    void Flash(int frames) { flashFrames_ = frames; }
    const FrameStats& Stats() const { return stats_; }

    // Waits until the drawing asked for so far is done (for timing it).
    void Finish() const;

    // What the last Draw left in the framebuffer.
    Pixels ReadPixels(int width, int height) const;

  private:
    Renderer();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    FrameStats stats_;
    int flashFrames_ = 0;
};

// False with `error` naming the file when it cannot be written.
bool WritePng(const std::string& path, const Pixels& pixels, std::string& error);
// False with `error` when the file is missing or not a PNG.
bool ReadPng(const std::string& path, Pixels& pixels, std::string& error);

}  // namespace engine::gfx
