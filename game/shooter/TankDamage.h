#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/render/Material.h"

namespace engine {
class Image;
class Slider;
}  // namespace engine

namespace Vellicor {

// The tank's health: every accepted hit shakes, buzzes, slides the bar, flashes the screen and
// the body, and lights smoke and fire at fixed thresholds; at 0 the tank stops and the level fails.
class TankDamage : public engine::Behaviour {
    ENGINE_COMPONENT(TankDamage, "Vellicor::TankDamage")
  public:
    static constexpr double kHitGuardSeconds = 0.5;
    static constexpr double kFailDelaySeconds = 1.5;

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    void TakeDamage(float damage);
    float CurrentHealth() const { return _currentHealth; }
    float MaxHealth() const { return _maxHealth; }

  private:
    engine::Routine failedAfterTime();
    void FlashScreen();
    void FlashTank();
    void Activate(const std::vector<engine::Ref<engine::SceneObject>>& effects, size_t a, size_t b);

    std::vector<engine::Ref<engine::SceneObject>> _smokeEffects;
    std::vector<engine::Ref<engine::SceneObject>> _fireEffect;
    engine::Ref<engine::Image> _screenDamageEffect;
    engine::Asset<engine::Material> _tankWhiteMat;
    engine::Ref<engine::Slider> _healthSlider;
    engine::Ref<engine::Image> _sliderColor;
    float _maxHealth = 100;
    float _currentHealth = 100;
    double _damageTimeout = 0;
    engine::Color _tankColor;
};

}  // namespace Vellicor
