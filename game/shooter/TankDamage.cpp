/*
 * Keeps the tank's health and shows each hit that counts. TakeDamage is the way in: it drops hits
 * inside the guard time, lowers the health, starts the bar and flash tweens, then acts on the band
 * of health the hit landed in. At zero it starts a routine that reports the failed level after a
 * delay. Start must run first, since it sets the health, the guard time and the colour the body
 * flash returns to.
 */
#include "game/shooter/TankDamage.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Interface.h"
#include "engine/render/RenderTweens.h"
#include "engine/services/Haptics.h"
#include "engine/tween/Shortcuts.h"
#include "game/common/CameraExtensions.h"
#include "game/common/GameSounds.h"
#include "game/core/GameManager.h"
#include "game/shooter/BezierMover.h"

namespace Vellicor {

namespace {
constexpr engine::Color kOlive{0.68235296f, 0.7372549f, 0.43529412f, 1};
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
// Both flashes have four steps, so each lasts 0.8 s.
constexpr float kFlashStep = 0.2f;
constexpr float kBarSeconds = 0.5f;
constexpr float kShakePower = 5;
}  // namespace

void TankDamage::Fields(engine::FieldVisitor& v) {
    v("_smokeEffects", _smokeEffects);
    v("_fireEffect", _fireEffect);
    v("_screenDamageEffect", _screenDamageEffect);
    v("_tankWhiteMat", _tankWhiteMat);
    v("_healthSlider", _healthSlider);
    v("_sliderColor", _sliderColor);
    v("_maxHealth", _maxHealth);
}

void TankDamage::Start() {
    _damageTimeout = GetWorld().GetClock().time;
    _currentHealth = _maxHealth;
    if (_tankWhiteMat) {
        // Set and then read back, so the colour the flash returns to does not depend on what the
        // material held before.
        _tankWhiteMat->SetColor(kOlive);
        _tankColor = _tankWhiteMat->GetColor();
    }
}

void TankDamage::Update() {
    if (GetWorld().GetInput().KeyDown("A")) TakeDamage(10);
}

void TankDamage::TakeDamage(float damage) {
    engine::World& world = GetWorld();
    // A hit inside the guard is dropped whole, with no shake, sound or damage. After a hit at
    // 10.0, the next one counts once game time is past 10.5.
    if (!(world.GetClock().time > _damageTimeout)) return;
    const GameManager* gm = GameManager::Instance.Get();
    if (engine::Camera* camera = gm ? gm->mainCam.Get() : nullptr)
        CameraExtensions::Shake(*camera, engine::Vec3(0, 1, 0), kShakePower);
    engine::Haptics::Play(engine::HapticType::SoftImpact);
    // A level may arm the tank more or less than 100: the bar empties and the damage shows at
    // the same shares of full health whatever it is.
    const float full = _maxHealth > 0 ? _maxHealth : 100.0f;
    // Taken before the subtraction, so the crackle starts only on the hit that crosses the line.
    // With 200 full health, a hit of 20 at 80 goes from 40 to 30 and starts it; the next hit finds
    // the tank already burning.
    const bool wasBurning = _currentHealth / full * 100.0f <= 35;
    const bool wasAlive = _currentHealth > 0;
    _currentHealth -= damage;
    const float left = _currentHealth / full * 100.0f;  // in hundredths of full health
    GameSounds::PlayAt(Cue::TankHit, Node().Position());
    // The fire stays on the tank, and so does its crackle, from the hit that lights it.
    if (!wasBurning && left <= 35 && _currentHealth > 0) GameSounds::PlayOn(Cue::TankBurning, Object());
    // The step is a share of full health, 0.1 for 20 out of 200, taken off the value the bar shows
    // now. A slide longer than the hit guard could be caught halfway by the next hit, and the bar
    // would then drift from the real health.
    if (engine::Slider* bar = _healthSlider.Get())
        engine::TweenValue(*bar, bar->Value() - damage / full, kBarSeconds);
    FlashScreen();
    FlashTank();

    // Tested from the lowest band up, and only the band landed in acts: a hit from 80 to 30 lights
    // fire effects 0 and 1 and paints the bar red, without turning on any smoke. Effects lit
    // earlier stay on.
    if (_currentHealth <= 0) {
        if (auto* mover = Object().GetComponent<BezierMover>()) mover->DisableScripts(true);
        // Hits on the wreck still land; it blows up once.
        if (wasAlive) GameSounds::PlayAt(Cue::TankDestroyed, Node().Position());
        StartRoutine(failedAfterTime());
    } else if (left <= 10) {
        Activate(_fireEffect, 2, 3);
    } else if (left <= 35) {
        Activate(_fireEffect, 0, 1);
        if (engine::Image* fill = _sliderColor.Get()) fill->color = kRed;
    } else if (left <= 50) {
        Activate(_smokeEffects, 2, 3);
    } else if (left <= 75) {
        Activate(_smokeEffects, 0, 1);
        if (engine::Image* fill = _sliderColor.Get()) fill->color = kYellow;
    }
    _damageTimeout = world.GetClock().time + kHitGuardSeconds;
}

// Missing entries and empty references are passed over, so a tank may have fewer than four effects
// in a list.
void TankDamage::Activate(const std::vector<engine::Ref<engine::SceneObject>>& effects, size_t a, size_t b) {
    for (size_t i : {a, b})
        if (i < effects.size())
            if (engine::SceneObject* effect = effects[i].Get()) effect->SetActive(true);
}

// The overlay's alpha goes to 0.45, 0.2, 0.3 and back to 0, a double pulse that leaves the screen
// clear.
void TankDamage::FlashScreen() {
    engine::Image* overlay = _screenDamageEffect.Get();
    if (!overlay) return;
    engine::TweenManager::Of(GetWorld())
        .Sequence()
        .Append(engine::TweenFade(*overlay, 0.45f, kFlashStep))
        .Append(engine::TweenFade(*overlay, 0.2f, kFlashStep))
        .Append(engine::TweenFade(*overlay, 0.3f, kFlashStep))
        .Append(engine::TweenFade(*overlay, 0.0f, kFlashStep));
}

void TankDamage::FlashTank() {
    if (!_tankWhiteMat) return;
    engine::World& world = GetWorld();
    engine::Material& m = *_tankWhiteMat;
    const engine::Handle owner = Object().GetHandle();
    engine::TweenManager::Of(world)
        .Sequence()
        .Append(engine::TweenColor(m, world, owner, engine::Color::White(), kFlashStep))
        .Append(engine::TweenColor(m, world, owner, _tankColor, kFlashStep))
        .Append(engine::TweenColor(m, world, owner, engine::Color::White(), kFlashStep))
        .Append(engine::TweenColor(m, world, owner, _tankColor, kFlashStep));
}

engine::Routine TankDamage::failedAfterTime() {
    co_await engine::WaitSeconds(kFailDelaySeconds);
    // The manager is fetched after the wait, so the call goes to the one that exists then, if any.
    if (GameManager* gm = GameManager::Instance.Get()) gm->LevelFailed();
}

}  // namespace Vellicor
