#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Animator;
}

namespace Vellicor {

// Blends a character's hand IK weights toward its targets during the animator's IK pass.
class CharacterIK : public engine::Behaviour {
    ENGINE_COMPONENT(CharacterIK, "Vellicor::CharacterIK")
  public:
    static constexpr const char* KEY_IK_WEIGHT_HANDS = "HandWeight";

    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    bool ikActive = false;
    engine::Ref<engine::SceneNode> leftHandTarget;
    engine::Ref<engine::SceneNode> rightHandTarget;

    // The animator's IK pass calls this.
    void OnAnimatorIK(int layer);

  private:
    engine::Ref<engine::Animator> _animator;
    float _targetValue = 0;
    float _speed = 0.2f;

    engine::Ref<engine::Animator> _listening;
    int _listenerId = 0;
};

}  // namespace Vellicor
