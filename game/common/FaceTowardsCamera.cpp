/*
 * The three loop callbacks each pass their own LoopType to Step, which acts on just the one chosen
 * in _loopType. Start has to run first, since Step does nothing without _transform. A live root
 * transform takes precedence over the camera.
 */
#include "game/common/FaceTowardsCamera.h"

#include "engine/core/Math.h"
#include "engine/core/SceneNode.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"

namespace Vellicor {

void FaceTowardsCamera::Start() {
    if (!_camera)
        if (engine::Camera* main = engine::Camera::Main(GetWorld())) _camera = &main->Node();
    _transform = &Node();
}

void FaceTowardsCamera::Update() {
    Step(LoopType::Frame);
}

void FaceTowardsCamera::LateUpdate() {
    Step(LoopType::LateFrame);
}

void FaceTowardsCamera::FixedUpdate() {
    Step(LoopType::PhysicsStep);
}

void FaceTowardsCamera::Step(LoopType pass) {
    if (pass != _loopType) return;
    engine::SceneNode* self = _transform.Get();
    if (!self) return;
    if (engine::SceneNode* root = _rootTransform.Get()) {
        const engine::Vec3 r = root->LocalEulerAngles();
        self->SetLocalEulerAngles(engine::Vec3(-r.z, -r.y, -r.x));
        return;
    }
    // No camera in the scene (or it is gone): nothing to face.
    engine::SceneNode* camera = _camera.Get();
    if (!camera) return;
    // The direction runs from camera to object: a camera at (0, 0, -10) and an object at the
    // origin give (0, 0, 10).
    self->SetRotation(engine::LookRotation(self->Position() - camera->Position(), engine::Vec3(0, 1, 0)));
}

}  // namespace Vellicor
