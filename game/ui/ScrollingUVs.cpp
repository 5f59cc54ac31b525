/*
 * Moves a texture across its surface by a growing offset. Start looks up the image and the
 * renderer on its object once; LateUpdate then writes one shared offset to the material of
 * whichever exists.
 */
#include "game/ui/ScrollingUVs.h"

#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/Renderers.h"

namespace Vellicor {

void ScrollingUVs::Fields(engine::FieldVisitor& v) {
    v("_uvAnimationRate", _uvAnimationRate);
    v("_textureName", _textureName);
}

void ScrollingUVs::Start() {
    _imageRenderer = engine::Ref<engine::Image>(Object().GetComponent<engine::Image>());
    _meshRenderer = engine::Ref<engine::Renderer>(Object().GetComponent<engine::Renderer>());
}

void ScrollingUVs::LateUpdate() {
    // The rate is per second of clock time: at {1, 0} a frame of 0.1 s adds 0.1 to x.
    _uvOffset += _uvAnimationRate * GetWorld().GetClock().deltaTime;
    if (engine::Image* image = _imageRenderer.Get())
        image->GetMaterial()->SetTextureOffset(_textureName, _uvOffset);
    if (engine::Renderer* renderer = _meshRenderer.Get())
        renderer->GetMaterial()->SetTextureOffset(_textureName, _uvOffset);
}

}  // namespace Vellicor
