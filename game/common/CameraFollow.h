#pragma once
// Keeps an object (a camera rig) at the offset it had from a target at start, each coordinate of
// the goal scaled by its ratio, optionally approached smoothly.

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"

namespace Vellicor {

class CameraFollow : public engine::Behaviour {
    ENGINE_COMPONENT(CameraFollow, "Vellicor::CameraFollow")
  public:
    enum class LoopType { Frame = 0, LateFrame = 1, PhysicsStep = 2 };
    friend engine::EnumNameList EnumNames(LoopType) {
        static constexpr engine::EnumName names[] = {
            {"Frame", LoopType::Frame},
            {"LateFrame", LoopType::LateFrame},
            {"PhysicsStep", LoopType::PhysicsStep},
        };
        return names;
    }

    bool follow = false;
    bool localMode = false;
    engine::Ref<engine::SceneNode> followTarget;

    void Fields(engine::FieldVisitor& v) override {
        v("follow", follow);
        v("localMode", localMode);
        v("followTarget", followTarget);
        v("_xFollowRatio", _xFollowRatio);
        v("_yFollowRatio", _yFollowRatio);
        v("_zFollowRatio", _zFollowRatio);
        v("_useLerp", _useLerp);
        v("_lerpSpeed", _lerpSpeed);
        v("_loopType", _loopType);
    }

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;

    // Retakes the offset: own position minus the target's, both world or, in local mode, both local.
    void CalculateOffset();
    void SetFollowRatios(const engine::Vec3& ratios);

    engine::Vec3 Offset() const { return _offset; }

  private:
    void Step(LoopType pass);

    float _xFollowRatio = 0;
    float _yFollowRatio = 0;
    float _zFollowRatio = 0;
    bool _useLerp = false;
    float _lerpSpeed = 0;
    LoopType _loopType = LoopType::Frame;
    engine::Ref<engine::SceneNode> _transform;
    engine::Vec3 _offset{0, 0, 0};
    // Without a target at start the offset is taken on the first step that has one.
    bool _offsetTaken = false;
    bool _offsetLocal = false;
};

}  // namespace Vellicor
