/*
 * Declares a behaviour that overrides all three loop callbacks but does its work in one of them,
 * picked by a field. The fields name what to follow, and the node to turn is found at start.
 */
#pragma once
// Turns an object to face away from the camera, or cancels the rotation of a root object.

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Handle.h"

namespace Vellicor {

class FaceTowardsCamera : public engine::Behaviour {
    ENGINE_COMPONENT(FaceTowardsCamera, "Vellicor::FaceTowardsCamera")
  public:
    enum class LoopType { Frame = 0, LateFrame = 1, PhysicsStep = 2 };
    friend engine::EnumNameList EnumNames(LoopType) {
        static constexpr engine::EnumName names[] = {
            {"Frame", LoopType::Frame},
            {"LateFrame", LoopType::LateFrame},
            {"PhysicsStep", LoopType::PhysicsStep},
        };
        // The array is static, so it outlives the call that returns it.
        return names;
    }

    void Fields(engine::FieldVisitor& v) override {
        v("_camera", _camera);
        v("_rootTransform", _rootTransform);
        v("_loopType", _loopType);
    }

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

  private:
    void Step(LoopType pass);

    engine::Ref<engine::SceneNode> _camera;
    // While this is set and alive, the camera is not used.
    engine::Ref<engine::SceneNode> _rootTransform;
    LoopType _loopType = LoopType::Frame;
    // The component's own node, filled in Start and not among the visited fields.
    engine::Ref<engine::SceneNode> _transform;
};

}  // namespace Vellicor
