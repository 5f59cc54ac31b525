/*
 * Camera moves, zooms and shakes are built here as engine tweens, with the one running shake
 * tracked in a per-world system. Moves all go through one helper that clears the node's old tweens
 * before adding new ones, while zooms tween the camera component. A shake records the node's rest
 * rotation, swings it, and either completes and settles or is found killed later. Code that kills
 * node tweens has to check the shake state afterwards, since a killed tween runs no completion.
 */
#include "game/common/CameraExtensions.h"

#include "engine/core/SceneNode.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTweens.h"

namespace Vellicor {

namespace {

constexpr float kShakeHalfSwing = 0.05f;

// `_shakeTween` and what its completion needs; one per world, so it outlives scene reloads.
class ShakeState : public engine::WorldSystem {
  public:
    explicit ShakeState(engine::World& world) : world_(&world) {}

    engine::TweenId shakeTween{};
    engine::Ref<engine::SceneNode> node;
    engine::Quat restRotation{1, 0, 0, 0};
    engine::Quat swungRotation{1, 0, 0, 0};  // what the shake wrote last

    // The normal end of a shake. If the node has been destroyed meanwhile there is nothing to
    // restore, and only the state is cleared.
    void Settle() {
        if (engine::SceneNode* n = node.Get()) n->SetLocalRotation(restRotation);
        Clear();
    }
    // A shake tween killed by a move, a kill of all tweens or its camera's destruction never
    // completes; without this no camera would shake again. The camera goes back to rest only if
    // nothing has placed it since the shake's last step: whoever killed the shake and then set
    // the camera's pose (the end gate parking it) keeps that pose.
    void SettleIfKilled() {
        if (!shakeTween || engine::TweenManager::Of(*world_).IsActive(shakeTween)) return;
        const engine::SceneNode* n = node.Get();
        if (n && SameBits(n->LocalRotation(), swungRotation))
            Settle();
        else
            Clear();
    }
    // Catches a kill that no later camera call would notice.
    void AfterUpdate() override { SettleIfKilled(); }

  private:
    // The two rotations may stay stale: they are read only while a shake is recorded, and Shake
    // rewrites both.
    void Clear() {
        shakeTween = {};
        node.Reset();
    }
    // Exact on purpose: with a tolerance, a pose set close to the last shake step would pass for
    // untouched and be overwritten by the rest rotation.
    static bool SameBits(const engine::Quat& a, const engine::Quat& b) {
        return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
    }
    engine::World* world_;
};

void Move(engine::Camera& camera, const engine::Vec3& position, const engine::Vec3& eulerAngles,
          float duration, float delay, bool local) {
    engine::SceneNode& node = camera.Node();
    // The kill must come before the settle, which ignores a shake whose tween is still active;
    // swapped, the move would be set up from a swung angle. Both happen at once even when the move
    // itself is delayed.
    engine::KillTweens(node);
    camera.GetWorld().System<ShakeState>().SettleIfKilled();
    (local ? engine::TweenLocalMove(node, position, duration) : engine::TweenMove(node, position, duration))
        .SetEase(engine::Ease::Linear)
        .SetDelay(delay);
    (local ? engine::TweenLocalRotate(node, eulerAngles, duration, engine::RotateMode::Fast)
           : engine::TweenRotate(node, eulerAngles, duration, engine::RotateMode::Fast))
        .SetEase(engine::Ease::Linear)
        .SetDelay(delay);
}

}  // namespace

void CameraExtensions::TransitionCamera(engine::Camera& camera, const engine::SceneNode& target,
                                        float duration) {
    // The target's pose is read once, at the call; the camera does not follow a target that moves
    // afterwards.
    Move(camera, target.Position(), target.EulerAngles(), duration, 0.0f, false);
}

void CameraExtensions::TransitionCamera(engine::Camera& camera, const engine::Vec3& position,
                                        const engine::Vec3& eulerAngles, float duration) {
    Move(camera, position, eulerAngles, duration, 0.0f, false);
}

void CameraExtensions::TransitionCameraLocal(engine::Camera& camera, const engine::SceneNode& target,
                                             float duration, float delay) {
    Move(camera, target.LocalPosition(), target.LocalEulerAngles(), duration, delay, true);
}

void CameraExtensions::TransitionCameraLocal(engine::Camera& camera, const engine::Vec3& position,
                                             const engine::Vec3& eulerAngles, float duration) {
    Move(camera, position, eulerAngles, duration, 0.0f, true);
}

void CameraExtensions::ChangeFOV(engine::Camera& camera, float newFov, float duration) {
    engine::KillTweens(camera);
    engine::TweenFieldOfView(camera, newFov, duration).SetEase(engine::Ease::Linear);
}

void CameraExtensions::Shake(engine::Camera& camera, const engine::Vec3& direction, float power) {
    engine::World& world = camera.GetWorld();
    ShakeState& state = world.System<ShakeState>();
    state.SettleIfKilled();
    if (state.shakeTween) return;

    engine::SceneNode* node = &camera.Node();
    const engine::Vec3 rest = node->LocalEulerAngles();
    const engine::Vec3 swing = direction * power;
    state.node = node;
    state.restRotation = node->LocalRotation();
    // The node jumps to one extreme, so the tween runs between the two. With rest yaw 10 and swing
    // 2 it goes 12, 8, 12, and Settle makes the last step to 10.
    node->SetLocalEulerAngles(rest + swing);
    // Read back from the node, not computed, so the exact comparison also holds if the shake is
    // killed before its first update.
    state.swungRotation = node->LocalRotation();

    ShakeState* settle = &state;
    state.shakeTween =
        engine::TweenLocalRotate(*node, rest - swing, kShakeHalfSwing, engine::RotateMode::Fast)
            .SetEase(engine::Ease::Linear)
            .SetLoops(2, engine::LoopType::Yoyo)
            .OnUpdate([settle, swung = engine::Ref<engine::SceneNode>(node)] {
                if (const engine::SceneNode* n = swung.Get()) settle->swungRotation = n->LocalRotation();
            })
            .OnComplete([settle] { settle->Settle(); })
            .Id();
}

engine::TweenId CameraExtensions::ShakeTween() {
    engine::World* world = engine::World::CurrentOrNull();
    if (!world) return {};
    ShakeState* state = world->FindSystem<ShakeState>();
    if (!state) return {};
    // Without this the id of a killed tween could be returned. It also means that asking may turn
    // the camera back to rest.
    state->SettleIfKilled();
    return state->shakeTween;
}

}  // namespace Vellicor
