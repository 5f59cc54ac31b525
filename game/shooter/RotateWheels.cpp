/*
 * Adds `rotateSpeed` to the track texture's y offset each frame while switched on, and holds x at
 * 0. Without a material it does nothing.
 */
#include "game/shooter/RotateWheels.h"

void RotateWheels::Fields(engine::FieldVisitor& v) {
    v("_tankTrackMaterial", _tankTrackMaterial);
    v("rotateSpeed", rotateSpeed);
    v("_startRotating", _startRotating);
}

void RotateWheels::Update() {
    if (!_startRotating || !_tankTrackMaterial) return;
    const engine::Vec2 offset = _tankTrackMaterial->GetTextureOffset(engine::Material::kMainTexture);
    _tankTrackMaterial->SetTextureOffset(engine::Material::kMainTexture, {0, offset.y + rotateSpeed});
}
