/*
 * Eases one shared hand weight up or down and pins the hands to their target nodes while the
 * animator runs its IK pass. OnEnable hooks a listener into the animator and OnDisable takes it
 * out again, with _listening remembering which animator holds it.
 */
#include "game/runner/CharacterIK.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"

namespace Vellicor {

void CharacterIK::Fields(engine::FieldVisitor& v) {
    v("ikActive", ikActive);
    v("leftHandTarget", leftHandTarget);
    v("rightHandTarget", rightHandTarget);
    v("_animator", _animator);
    v("_targetValue", _targetValue);
    v("_speed", _speed);
}

void CharacterIK::OnEnable() {
    engine::Animator* animator = _animator.Get();
    // A second enable with the same animator would register twice, so it stops here.
    if (!animator || _listening.Get() == animator) return;
    _listening = animator;
    _listenerId = animator->AddIKListener(*this, [this](int layer) { OnAnimatorIK(layer); });
}

void CharacterIK::OnDisable() {
    if (engine::Animator* animator = _listening.Get()) animator->RemoveIKListener(_listenerId);
    _listening.Reset();
}

void CharacterIK::OnAnimatorIK(int /*layer*/) {
    engine::Animator* animator = _animator.Get();
    if (!animator || !Object().ActiveInHierarchy()) return;
    _targetValue = ikActive ? 1.0f : 0.0f;
    // The step is deltaTime times _speed, so a 0.02 s frame counts as 0.004 s while gripping and
    // 0.01 s while letting go: release is quicker.
    _speed = ikActive ? 0.2f : 0.5f;
    animator->SetFloat(KEY_IK_WEIGHT_HANDS, _targetValue, 0.1f, GetWorld().GetClock().deltaTime * _speed);
    const float w = animator->GetFloat(KEY_IK_WEIGHT_HANDS);
    const auto apply = [&](engine::IKGoal goal, engine::SceneNode* target) {
        if (!target) return;
        animator->SetIKPositionWeight(goal, w);
        animator->SetIKRotationWeight(goal, w);
        animator->SetIKPosition(goal, target->Position());
        animator->SetIKRotation(goal, target->Rotation());
    };
    apply(engine::IKGoal::LeftHand, leftHandTarget.Get());
    apply(engine::IKGoal::RightHand, rightHandTarget.Get());
}

}  // namespace Vellicor
