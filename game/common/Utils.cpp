/*
 * Arithmetic on numbers, angles and text sits beside helpers that act on the engine: random draws,
 * particles, layers, pointer tests and the time scale. The random helpers advance the engine's
 * shared sequence, except the seeded one, which puts it back. Only the time scale keeps state
 * between calls: a per-world record of its tween and of the scale last asked for, which
 * ChangeTimeScale updates.
 */
#include "game/common/Utils.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/SceneNode.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"
#include "engine/render/Effects.h"
// InterfaceSystem.h needs the element types complete.
#include "engine/core/Log.h"
#include "engine/render/Interface.h"
#include "engine/render/InterfaceSystem.h"
#include "engine/services/Random.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

namespace {

// Seconds of game time per physics step at scale 1. Shrinking the step with the scale keeps about
// 50 steps per real second: at 0.25 the step is 0.005 s, and a quarter second of game time still
// holds 50.
constexpr float kBaseFixedStep = 0.02f;

// Holds `_timeScaleTween`; one per world.
class TimeScaleState : public engine::WorldSystem {
  public:
    explicit TimeScaleState(engine::World&) {}
    engine::TweenId timeScaleTween{};
    float target = 1;  // asked for last
};

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

void ToggleOne(engine::ParticleEffect& effect, bool state) {
    if (state) effect.Object().SetActive(true);
    effect.emissionEnabled = state;
}

// Does not check the number; ChangeLayerRecursively rejects a bad one before the first node is
// touched.
void SetLayerTree(engine::SceneNode& node, int layer) {
    node.Object().SetLayer(layer);
    for (engine::SceneNode* child : node.Children())
        SetLayerTree(*child, layer);
}

}  // namespace

int Utils::GetRandomNumberWithSeed(int seed, int minValue, int maxValue) {
    // The same seed and bounds give the same number. The restore must follow the draw, or the rest
    // of the game would carry on from this seed.
    const engine::Random::State saved = engine::Random::GetState();
    engine::Random::Seed(seed);
    const int value = engine::Random::Range(minValue, maxValue);
    engine::Random::SetState(saved);
    return value;
}

// 5 in 0..10 is half way, so for 100..200 it gives 150. The two input ends must differ, as their
// distance is the divisor.
float Utils::ReMap(float value, float inputFrom, float inputTo, float outputFrom, float outputTo) {
    return (value - inputFrom) / (inputTo - inputFrom) * (outputTo - outputFrom) + outputFrom;
}

float Utils::ClampAngle(float value, float minAngle, float maxAngle) {
    // Near 0 the wrap would spoil a plain comparison, so angles above 180 move down one turn. With
    // value 350 and limits 10 and 60, the value becomes -10, falls below 10, and the result is 10.
    if (value < 90.0f || value > 270.0f) {
        if (value > 180.0f) value -= 360.0f;
        if (minAngle > 180.0f) minAngle -= 360.0f;
        if (maxAngle > 180.0f) maxAngle -= 360.0f;
    }
    float result = value;
    if (value < minAngle)
        result = minAngle;
    else if (value > maxAngle)
        result = maxAngle;
    if (result < 0.0f) result += 360.0f;
    return result;
}

engine::Vec3 Utils::GetInspectorAngleValue(const engine::SceneNode& obj) {
    const engine::Vec3 angles = obj.EulerAngles();
    // Whether the node is upside down decides how x is read. Upright, 350 becomes -10; inverted, x
    // is taken from 180, so 30 becomes 150 and 350 becomes -170.
    const float upDot = glm::dot(obj.Up(), engine::Vec3(0, 1, 0));
    engine::Vec3 result = angles;
    if (upDot >= 0.0f) {
        if (angles.x >= 270.0f && angles.x <= 360.0f) result.x = angles.x - 360.0f;
    } else if ((angles.x >= 0.0f && angles.x <= 90.0f) || (angles.x >= 270.0f && angles.x <= 360.0f)) {
        result.x = 180.0f - angles.x;
    }
    if (angles.y > 180.0f) result.y = angles.y - 360.0f;
    if (angles.z > 180.0f) result.z = angles.z - 360.0f;
    return result;
}

bool Utils::IsInRange(float a, float b, float range) {
    return std::abs(a - b) <= range;
}

bool Utils::HasPercentChance(float percentChance) {
    return engine::Random::Range(1.0f, 101.0f) <= percentChance;
}

engine::Vec3 Utils::AddNoiseOnAngle(float min, float max) {
    const float a = engine::Random::Range(min, max);
    const float b = engine::Random::Range(min, max);
    return {std::sin(a * 6.2831855f / 360.0f), 0.0f, std::sin(b * 6.2831855f / 360.0f)};
}

std::string Utils::ReplaceFirstOccurance(std::string_view text, std::string_view search,
                                         std::string_view replace) {
    // An empty `search` is found at position 0, which puts `replace` in front of the text.
    const size_t at = text.find(search);
    if (at == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size() - search.size() + replace.size());
    result.append(text.substr(0, at)).append(replace).append(text.substr(at + search.size()));
    return result;
}

std::string Utils::GenerateRandomAlphaNumericString(int length) {
    std::string result;
    if (length <= 0) return result;
    result.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        result.push_back(
            kAlphabet[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(kAlphabet.size())))]);
    return result;
}

void Utils::ToggleParticleSystem(std::span<const engine::Ref<engine::ParticleEffect>> particlesArray,
                                 bool state) {
    for (const auto& ref : particlesArray)
        if (engine::ParticleEffect* effect = ref.Get()) ToggleOne(*effect, state);
}

void Utils::ToggleParticleSystem(std::span<engine::ParticleEffect* const> particlesArray, bool state) {
    for (engine::ParticleEffect* effect : particlesArray)
        if (effect && !effect->IsDestroyed()) ToggleOne(*effect, state);
}

void Utils::ChangeLayerRecursively(const engine::Ref<engine::SceneObject>& obj, int targetLayer) {
    engine::SceneObject* target = obj.Get();
    if (!target || target->IsDestroyed()) return;
    if (targetLayer < 0 || targetLayer >= engine::Layers::kCount) {
        engine::Log::Warning("Utils.ChangeLayerRecursively: layer " + std::to_string(targetLayer) +
                             " for \"" + target->Name() +
                             "\" is not a layer number (0 to 31); layers left unchanged");
        return;
    }
    SetLayerTree(target->Node(), targetLayer);
}

void Utils::ChangeTimeScale(float targetTimeScale, float duration, float delay) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(targetTimeScale >= 0.0f)) {
        engine::Log::Warning("Utils.ChangeTimeScale: time scale " + std::to_string(targetTimeScale) +
                             " is not a non-negative number; using 0");
        targetTimeScale = 0.0f;
    }
    engine::World& world = engine::World::Current();
    engine::TweenManager& tweens = engine::TweenManager::Of(world);
    TimeScaleState& state = world.System<TimeScaleState>();
    // The scale in force now may be midway through the tween killed below; starting from it avoids
    // a jump.
    const float working = world.GetClock().timeScale;
    tweens.Kill(state.timeScaleTween);
    // Heard when slow motion begins and ends, not on every call that keeps the scale where it is.
    if ((targetTimeScale < 1) != (state.target < 1))
        GameSounds::Play(targetTimeScale < 1 ? Cue::SlowMotionIn : Cue::SlowMotionOut);
    // The sounds go by the last request, not by the clock, which lags during a tween. Requests of
    // 0.3, 0.1 and 1 play the first sound, nothing, then the second, each at the call and before
    // any delay.
    state.target = targetTimeScale;
    engine::World* target = &world;
    // Runs on unscaled time, since a tween slowed by the scale it drives could not climb back from
    // 0.
    state.timeScaleTween = tweens
                               .Virtual(working, targetTimeScale, duration,
                                        [target](float value) {
                                            engine::Clock& clock = target->GetClock();
                                            clock.timeScale = value;
                                            clock.fixedDeltaTime = clock.timeScale * kBaseFixedStep;
                                        })
                               .SetEase(engine::Ease::Linear)
                               .SetDelay(delay)
                               .SetUpdate(true)
                               .Id();
}

engine::TweenId Utils::TimeScaleTween() {
    engine::World& world = engine::World::Current();
    const engine::TweenId id = world.System<TimeScaleState>().timeScaleTween;
    // The stored handle is not cleared when its tween ends, so an ended one is turned into an
    // empty handle here.
    return engine::TweenManager::Of(world).IsActive(id) ? id : engine::TweenId{};
}

void Utils::StartAnimationFromRandomFrame(engine::Animator& animator, std::string_view clipName,
                                          int layerIndex) {
    animator.Play(clipName, layerIndex, engine::Random::Value());
}

std::vector<engine::SceneObject*> Utils::GetEventSystemRaycastResults() {
    engine::World& world = engine::World::Current();
    return engine::InterfaceSystem::Of(world).HitTest(world.GetInput().PointerPosition());
}

bool Utils::IsPointerOverUIElement(const std::vector<engine::SceneObject*>& eventSystemRaysastResults) {
    // One hit on this layer is enough, wherever it lies in the list; an element of another layer
    // on top does not hide it.
    const int uiLayer = engine::Layers::NameToLayer("UI");
    for (const engine::SceneObject* hit : eventSystemRaysastResults)
        if (hit && hit->Layer() == uiLayer) return true;
    return false;
}

bool Utils::IsPointerOnUI() {
    return IsPointerOverUIElement(GetEventSystemRaycastResults());
}

}  // namespace Vellicor
