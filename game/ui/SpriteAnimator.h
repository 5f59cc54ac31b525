#pragma once

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Image;
class SpriteRenderer;
}  // namespace engine

namespace Vellicor {

// A looping flip-book of sprites on an interface image and/or a sprite renderer. The first
// pass starts at a random frame, later passes at frame 0; each pass ends with a pause.
class SpriteAnimator : public engine::Behaviour {
    ENGINE_COMPONENT(SpriteAnimator, "Vellicor::SpriteAnimator")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine Animate();
    void Show(size_t index);

    engine::Ref<engine::Image> _targetImage;
    engine::Ref<engine::SpriteRenderer> _targetRenderer;
    std::vector<std::string> _sprites;
    float _speed = 0;
    float _delay = 0;
    engine::RoutineId _animationRoutine;
};

}  // namespace Vellicor
