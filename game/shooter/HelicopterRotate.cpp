/*
 * Applies its rotation in the node's own space, unscaled by frame time.
 */
#include "game/shooter/HelicopterRotate.h"

#include "engine/core/SceneObject.h"

void HelicopterRotate::Fields(engine::FieldVisitor& v) {
    v("_helicopterRotation", _helicopterRotation);
}

void HelicopterRotate::Update() {
    Node().Rotate(_helicopterRotation, engine::Space::Self);
}
