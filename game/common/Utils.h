#pragma once
// Number, angle, random, text, particle, layer and time-scale helpers shared by every area.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/tween/Tween.h"

namespace engine {
class Animator;
class ParticleEffect;
class SceneNode;
class SceneObject;
}  // namespace engine

namespace Vellicor {

class Utils {
  public:
    Utils() = delete;

    // Draws an int in [minValue, maxValue) from a generator seeded with `seed`; the global random
    // sequence seen by the rest of the game is left as it was.
    static int GetRandomNumberWithSeed(int seed, int minValue, int maxValue);

    // Linear, without clamping: values outside the input range extrapolate.
    static float ReMap(float value, float inputFrom, float inputTo, float outputFrom, float outputTo);
    // Clamps an angle in degrees; near 0 the angles are compared in -180..180. Result in [0, 360).
    static float ClampAngle(float value, float minAngle, float maxAngle);
    // The node's world Euler angles in signed form (y and z in (-180, 180]).
    static engine::Vec3 GetInspectorAngleValue(const engine::SceneNode& obj);
    static bool IsInRange(float a, float b, float range);
    static bool HasPercentChance(float percentChance);
    // (sin a, 0, sin b) of two angles in degrees drawn in [min, max].
    static engine::Vec3 AddNoiseOnAngle(float min, float max);
    static std::string ReplaceFirstOccurance(std::string_view text, std::string_view search,
                                             std::string_view replace);
    static std::string GenerateRandomAlphaNumericString(int length);

    // On: activates each effect's object and enables emission. Off: only stops emission.
    // Empty slots are skipped.
    static void ToggleParticleSystem(std::span<const engine::Ref<engine::ParticleEffect>> particlesArray,
                                     bool state);
    static void ToggleParticleSystem(std::span<engine::ParticleEffect* const> particlesArray, bool state);
    // Sets the layer number (0..31) of the object and every descendant, inactive ones included.
    static void ChangeLayerRecursively(const engine::Ref<engine::SceneObject>& obj, int targetLayer);

    // The only writer of the global time scale. Tweens it in real time from its current value,
    // keeping the fixed physics step at 0.02 s times the scale; a later call replaces an earlier one.
    // The handle lives with the world (one per program), so a new world never sees a stale one.
    static void ChangeTimeScale(float targetTimeScale, float duration, float delay);
    // The most recent time-scale tween of the current world; dead once it has ended.
    static engine::TweenId TimeScaleTween();

    // Plays `clipName` on the layer from a random normalised time, so copies run out of step.
    static void StartAnimationFromRandomFrame(engine::Animator& animator, std::string_view clipName,
                                              int layerIndex);

    // The pointer is over an interface element on the layer named "UI".
    static bool IsPointerOnUI();

  private:
    // Interface objects under the pointer, top-most first.
    static std::vector<engine::SceneObject*> GetEventSystemRaycastResults();
    static bool IsPointerOverUIElement(const std::vector<engine::SceneObject*>& eventSystemRaysastResults);
};

}  // namespace Vellicor
