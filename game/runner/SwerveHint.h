#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

class PlayerController;

// The first runner level's hint: a hand swinging from side to side over "swipe to steer" and a
// line on what the colours mean, shown from the start until the player has steered a little or
// the runner has run for a few seconds. On any other level index it stays hidden.
class SwerveHint : public engine::Behaviour {
    ENGINE_COMPONENT(SwerveHint, "Vellicor::SwerveHint")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    bool IsShown() const;

  private:
    void Hide();

    engine::Ref<engine::SceneObject> _hint;
    int32_t _levelIndex = 1;  // the level index that shows it (1: the first runner level)
    float _dragToHide = 120;  // screen pixels of sideways drag, at the 1080-wide reference
    float _showSeconds = 6;   // of running, at most
    engine::Ref<PlayerController> _runner;
    float _dragged = 0;
    float _lastX = 0;
    double _ranFor = 0;
};

}  // namespace Vellicor
