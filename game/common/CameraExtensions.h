#pragma once
// Tweened camera moves, field-of-view changes and the one shake that may run at a time.

#include "engine/core/Types.h"
#include "engine/tween/Tween.h"

namespace engine {
class Camera;
class SceneNode;
}  // namespace engine

namespace Vellicor {

class CameraExtensions {
  public:
    CameraExtensions() = delete;

    // Each move first kills every tween of the camera's node (a move in progress stops where it is;
    // a shake puts the node back to its rest angles first), then tweens position and rotation
    // together, linear, the shortest way round.
    static void TransitionCamera(engine::Camera& camera, const engine::SceneNode& target, float duration);
    static void TransitionCamera(engine::Camera& camera, const engine::Vec3& position,
                                 const engine::Vec3& eulerAngles, float duration);
    // The target's local pose applied as the camera's own local pose.
    static void TransitionCameraLocal(engine::Camera& camera, const engine::SceneNode& target, float duration,
                                      float delay);
    static void TransitionCameraLocal(engine::Camera& camera, const engine::Vec3& position,
                                      const engine::Vec3& eulerAngles, float duration);
    // Kills the camera component's own tweens only, so moves and zooms never cancel each other.
    static void ChangeFOV(engine::Camera& camera, float newFov, float duration);

    // Swings the node's local angles to rest + direction * power, over to rest - direction * power
    // and back (0.1 s of game time), then snaps to rest. Dropped while any shake runs. A shake
    // whose tween is killed puts its camera back to rest too and lets the next shake run.
    static void Shake(engine::Camera& camera, const engine::Vec3& direction, float power);

    // `_shakeTween` of the current world: the running shake, or an empty id.
    static engine::TweenId ShakeTween();
};

}  // namespace Vellicor
