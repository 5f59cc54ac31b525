/*
 * Gathers the runner's commands, tunable settings and run state, which the run and the finish
 * share. Scene references are held as Ref and may be empty, so code fetches the pointer with Get
 * and tests it before use. isAlive gates frame updates and triggers, _canMove gates steering
 * alone, and _isTappingPhase gates the tap bar. A run goes from Start through StartGame to
 * FinishSequence and LandAttack, unless a death cuts it short.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"
#include "engine/spline/Spline.h"

namespace engine {
class Animator;
class Image;
class Slider;
class TextLabel;
class Template;
}  // namespace engine

namespace Vellicor {

class FinishSection;
class Gate;
class LevelManager;
class TransformationHandler;

// The runner: follows the track after the start control, swerves under the finger, carries a
// power whose stages change its look, reacts to the track's triggers and plays the finish.
class PlayerController : public engine::Behaviour {
    ENGINE_COMPONENT(PlayerController, "Vellicor::PlayerController")
  public:
    // The value names are also the animators' trigger names.
    enum class AnimationState : int32_t { Idle = 0, Walk = 1, Hang = 2, Attack = 3 };
    static const char* AnimationStateName(AnimationState state);

    // One stage of power; its index in _powerLevels is the stage number. A stage without a ragdoll
    // logs an error at death and spawns nothing.
    struct PowerLevels {
        float minPower = 0;
        float maxPower = 0;
        std::string text;
        engine::Color color = engine::Color::White();
        std::vector<engine::Ref<engine::SceneObject>> props;
        engine::Asset<engine::Template> ragdoll;
        void Fields(engine::FieldVisitor& v);
    };

    // Above this the kick lands.
    static constexpr float kKickThreshold = 0.5f;

    PlayerController();

    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    void StartGame();
    void EnableControls() { _canMove = true; }
    // Stops steering only: the follower keeps carrying the runner along the track.
    void DisableControls() { _canMove = false; }
    void UpdateAnimation(AnimationState targetState);
    void UpdateAnimationSpeed(float targetSpeed, float duration);
    void KillPlayer();
    bool IsOnGround();
    void CheckForGround();

    void UpdatePowerLevel(float power, float tweenDuration);
    void SpawnPowerText(float power);
    void GrantCarpetPower();
    void CheckForTap();

    // Set by Start and cleared by KillPlayer, by a fall in CheckForGround or by a lost kick in
    // LandAttack.
    bool isAlive = false;
    engine::Ref<engine::SceneObject> tapPanel;
    engine::Ref<engine::Image> tapBarFill;

    // Read-only views for the bot, tests and tools.
    float PowerLevel() const { return _powerLevel; }
    int CurrentPowerStage() const { return _currentPowerStage; }
    float TapPower() const { return _tapPower; }
    int TapCount() const { return _tapCount; }
    bool IsTappingPhase() const { return _isTappingPhase; }
    bool CanMove() const { return _canMove; }
    float LeftLimit() const { return _leftLimit; }
    float RightLimit() const { return _rightLimit; }
    float CarpetPower() const { return _carpetPower; }
    bool HasStarted() const { return _started; }
    engine::SceneNode* PlayerModel() const { return _playerModel.Get(); }
    engine::SceneNode* SwerveControl() const { return _swerveControl.Get(); }
    engine::SceneNode* RotateObject() const { return _rotateObject.Get(); }
    engine::SplineFollower* Follower() const { return _follower.Get(); }
    const std::vector<PowerLevels>& Stages() const { return _powerLevels; }
    float MaxSidewaysMovement() const { return _maxSidewaysMovement; }

  private:
    void InitSplineMovement();
    void CheckForSwerve();
    void RefreshPowerBar(float tweenDuration);
    void ShowStageChange(bool devolving, float tweenDuration);
    void SpawnStageRagdoll(const engine::Vec3& direction);
    void OnRamp(engine::Collider& other);
    Gate* GateUnderRunner(Gate& touched) const;
    engine::Routine FinishSequence();
    engine::Routine LandAttack();

    engine::Ref<engine::SplineFollower> _follower;
    engine::Ref<engine::SceneNode> _playerModel;
    engine::Ref<engine::SceneNode> _rotateObject;
    engine::Ref<engine::SceneNode> _swerveControl;
    engine::Ref<TransformationHandler> _transformationHandler;
    engine::Ref<engine::Animator> _animator;
    std::vector<engine::Ref<engine::Animator>> _animators;
    engine::Ref<engine::SceneObject> _balloons;
    std::vector<engine::Ref<engine::SceneNode>> _bones;
    engine::Ref<engine::SceneNode> _finishSectionCamera;
    engine::Asset<engine::Template> _powerTextVFX;
    engine::Ref<engine::SceneNode> _powerTextSpawnPoint;
    float _defaultSpeed = 0;
    float _currentSpeed = 0;
    // Sideways distance of the swerve goal per unit of pointer travel: 100 units of travel at 0.02
    // aim 2 further.
    float _dragMagnitude = 0.02f;
    float _dragSpeed = 10;
    // Gives the first limits on both sides and, at the finish, the distance from the centre that
    // earns the full turn.
    float _maxSidewaysMovement = 0;
    // The lean for a purely sideways drag; a diagonal one gets less.
    float _maxRotation = 0;
    bool _canMove = false;
    // Range for the swerve node's local x. Dividers and ramps replace both ends, so it need not be
    // centred on 0.
    float _leftLimit = 0;
    float _rightLimit = 0;
    // Pointer position at the previous frame, against which _curPos is measured; not the start of
    // the whole touch.
    engine::Vec3 _startPos{0};
    engine::Vec3 _curPos{0};
    bool _isScreenHeld = false;
    float _powerLevel = 0;
    // Not empty once Start has run, which SpawnStageRagdoll needs for its unchecked index.
    std::vector<PowerLevels> _powerLevels;
    float _startPower = 0;
    // Zero-based; the factor on a bad pickup is this plus one, so stage 0 takes the plain loss.
    int32_t _currentPowerStage = 0;
    float _powerDecayFactor = 0;
    float _powerPerTap = 0;
    float _kickPowerMultiplier = 10;
    bool _isTappingPhase = false;
    int32_t _tapCount = 0;
    float _tapPower = 0;
    engine::Ref<engine::SceneObject> _powerLevelBar;
    engine::Ref<engine::Image> _powerLevelFill;
    engine::Ref<engine::Slider> _powerLevelSlider;
    engine::Ref<engine::TextLabel> _powerLevelText;
    engine::Ref<engine::SceneNode> _raycastPoint;
    uint32_t _groundMask = 0;
    bool _canUpdateProgressBar = false;
    // Change per tick of the carpet entered last; it keeps its value after the runner leaves.
    float _carpetPower = 0;
    engine::Ref<LevelManager> _levelManager;
    engine::Ref<FinishSection> _finish;

    // Set once and not cleared, like _finishStarted, so one instance starts and finishes a single
    // time.
    bool _started = false;
    bool _finishStarted = false;
};

}  // namespace Vellicor
