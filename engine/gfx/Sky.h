#pragma once
// The sky: a gradient from the horizon up, behind everything the scene drew. The fog fades
// into the horizon's colour, so distant things melt into the sky rather than into a flat wall.

#include <vector>

#include "engine/core/Types.h"
#include "engine/gfx/Device.h"

namespace engine::gfx {

struct SkyColors {
    Color horizon{1, 1, 1, 1};
    Color zenith{1, 1, 1, 1};
};

// The gradient of a camera's background colour: paler at the horizon, deeper overhead.
SkyColors SkyFrom(const Color& background);

class Sky {
  public:
    Sky() = default;
    Sky(const Sky&) = delete;
    Sky& operator=(const Sky&) = delete;
    ~Sky();
    bool Make(std::string& error);
    // Strips across the screen with the colour of the view's elevation at their corners, on
    // the far plane: drawn after the opaque meshes, only the pixels they left show it.
    void Draw(const Mat4& viewProjection, const SkyColors& colors);

  private:
    struct Corner {
        float x, y;
        float r, g, b;
    };
    Shader shader_;
    GLuint vao_ = 0;
    StreamBuffer buffer_;
    std::vector<Corner> corners_;
};

}  // namespace engine::gfx
