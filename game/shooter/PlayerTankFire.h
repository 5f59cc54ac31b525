#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Camera;
class Image;
class ParticleEffect;
class Template;
}  // namespace engine

namespace Vellicor {

class Tutorial;

// Fires the cannon when the finger lifts, at most once per reload, through the crosshair.
class PlayerTankFire : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerTankFire, "Vellicor::PlayerTankFire")
  public:
    // Length of the aiming ray; a collider farther away counts as a miss.
    static constexpr float kAimReach = 200;
    // Shorter than `kAimReach`, so a miss aims nearer than the farthest possible hit.
    static constexpr float kMissDistance = 150;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void TutorialPassed() { _tutorialPassed = true; }
    // The release that ends the tutorial is also the first shot, whichever of the two
    // behaviours updates first in the frame.
    void TutorialPassedByRelease();
    bool IsTutorialPassed() const { return _tutorialPassed; }
    // Real time after which the next shot is allowed.
    double CurrentTimeout() const { return currentTimeout; }
    float FireTimeout() const { return _fireTimeout; }
    engine::SceneNode* Crosshair() const { return newCrosshair.Get(); }
    engine::SceneNode* Muzzle() const { return _bulletSpawnPosition.Get(); }
    uint32_t DontShootLayers() const { return _dontShootLayer; }

  private:
    friend class Tutorial;
    void Fire();
    void PlayReloadEffects();

    std::vector<engine::Ref<engine::Image>> _reloadImages;
    engine::Ref<engine::ParticleEffect> _fireEffect;
    engine::Asset<engine::Template> _hitEffect;
    int32_t _damageAmt = 0;
    engine::Ref<engine::SceneNode> _cannonTransform;
    // Seconds of reload, also the duration of the image fill.
    float _fireTimeout = 1;

  public:
    engine::Ref<engine::SceneNode> newCrosshair;

  private:
    engine::Ref<engine::SceneNode> _tankBody;
    engine::Ref<engine::SceneObject> _permanantFire;
    float _destructionRadius = 8;
    engine::Asset<engine::Template> _bullet;
    engine::Ref<engine::SceneNode> _bulletSpawnPosition;

  public:
    double currentTimeout = 0;

  private:
    uint32_t _dontShootLayer = 0;
    engine::Ref<engine::Camera> _camera;
    bool _tutorialPassed = false;
    int64_t _updatedFrame = -1;
};

}  // namespace Vellicor
