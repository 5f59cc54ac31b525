#include "game/shooter/HitFlash.h"

#include "engine/render/Renderers.h"
#include "engine/tween/Shortcuts.h"

namespace Vellicor {

void HitFlash::Play(engine::SceneObject& root, bool hiddenToo) {
    for (engine::MeshRenderer* r : root.GetComponentsInChildren<engine::MeshRenderer>(hiddenToo))
        Play(*r);
}

void HitFlash::Play(engine::MeshRenderer& renderer) {
    // Keyed by the value itself, so no other tween of the renderer is ended by a new flash.
    engine::TweenManager& tweens = engine::TweensOf(renderer);
    tweens.KillTarget(&renderer.flash);
    renderer.flash = 1;
    tweens.To(&renderer.flash, renderer.GetHandle(), &renderer.flash, 0.0f, kSeconds)
        .SetEase(engine::Ease::OutQuad);
}

}  // namespace Vellicor
