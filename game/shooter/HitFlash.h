#pragma once

#include "engine/core/SceneObject.h"

namespace engine {
class MeshRenderer;
}

namespace Vellicor {

// A hit made visible on what was hit: every mesh of a vehicle lights up white and fades back to
// its own colour. Only the renderers' flash moves; their materials (shared by every car of a
// kind) are never touched.
class HitFlash {
  public:
    HitFlash() = delete;
    static constexpr float kSeconds = 0.2f;

    // The meshes under `root`; `hiddenToo` takes those of inactive parts as well (a wreck about
    // to be swapped in). A flash still running on a mesh starts again rather than stacking.
    static void Play(engine::SceneObject& root, bool hiddenToo = false);
    static void Play(engine::MeshRenderer& renderer);
};

}  // namespace Vellicor
