#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class SplineFollower;
}

class RotateWheels;

namespace Vellicor {

class PlayerTankFire;

// The first level's two hints: drag to aim at the start, release to fire at the trigger, where
// the tank waits for the release that unlocks the cannon.
class Tutorial : public engine::Behaviour {
    ENGINE_COMPONENT(Tutorial, "Vellicor::Tutorial")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    bool HasStoppedTank() const { return _runOnce; }

  private:
    static void SetActive(const engine::Ref<engine::SceneObject>& o, bool active);
    static bool IsShown(const engine::Ref<engine::SceneObject>& o);

    engine::Ref<engine::SceneObject> _blackScreen;
    engine::Ref<engine::SceneObject> _movingHand;
    engine::Ref<engine::SceneObject> _movingHandRelease;
    engine::Ref<engine::SceneObject> _dragToAimText;
    engine::Ref<engine::SceneObject> _releaseToFireText;
    engine::Ref<engine::SplineFollower> _splineFollow;
    int32_t _levelIndex = 0;
    bool _runOnce = false;
    engine::Ref<RotateWheels> _rotateWheels;
    engine::Ref<PlayerTankFire> _playerTankFire;
};

}  // namespace Vellicor
