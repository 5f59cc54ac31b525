#pragma once
// Animation state: parameters by name, the state each layer plays, and hand and foot IK goals.
//
// Once a frame, after Update (the AnimatorSystem's pass), every active, enabled animator:
//   1. consumes the triggers set since its last pass, in the order they were set; each plays
//      the state of the trigger's name on layer 0 from its start (content names the states
//      after their triggers);
//   2. advances its layers' state time by the frame's game time times `speed`;
//   3. with `animations` set, poses the nodes its clips name for layer 0's state (cross-fading
//      from the state before over the new state's `fade`); a state the set does not name
//      leaves the nodes as they are;
//   4. runs its IK pass: every IK listener is called with layer 0 and may set goals; the goals
//      as they stand after the listeners are recorded as the applied goals.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"
#include "engine/render/AnimationSet.h"

namespace engine {

enum class IKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

struct IKGoalState {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    float positionWeight = 0;  // 0..1
    float rotationWeight = 0;  // 0..1
};

class Animator : public Component {
    ENGINE_COMPONENT(Animator, "Animator")
  public:
    static constexpr int kMaxLayers = 16;
    static constexpr size_t kTriggerLogLimit = 256;

    std::string controller;  // content path of the state set, for the renderer
    // Played on layer 0 when the animator first awakes, if set.
    std::string defaultState;
    float speed = 1;
    // Clips that make the states visible; null keeps the states as bare names.
    std::shared_ptr<AnimationSet> animations;

    void Fields(FieldVisitor& v) override;
    void Awake() override;

    // Parameters. Unknown names read as false / 0.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Set and not yet consumed by a pass.
    bool GetTrigger(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    // Moves the value toward `value` like a critically damped spring that takes about
    // `dampTime` seconds; `deltaTime` is the step. dampTime <= 0 sets the value at once.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    float GetFloat(std::string_view name) const;

    // Plays a state on a layer (0..15) from a normalised time (0 = start, 1 = end).
    void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
    const std::string& CurrentState(int layer = 0) const;
    float StartNormalizedTime(int layer = 0) const;
    // Seconds of state time since the state started (scaled by speed).
    float StateTime(int layer = 0) const;

    // IK goals; weights are clamped to 0..1.
    void SetIKPosition(IKGoal goal, const Vec3& position);
    void SetIKRotation(IKGoal goal, const Quat& rotation);
    void SetIKPositionWeight(IKGoal goal, float weight);
    void SetIKRotationWeight(IKGoal goal, float weight);
    Vec3 GetIKPosition(IKGoal goal) const { return goals_[Index(goal)].position; }
    Quat GetIKRotation(IKGoal goal) const { return goals_[Index(goal)].rotation; }
    float GetIKPositionWeight(IKGoal goal) const { return goals_[Index(goal)].positionWeight; }
    float GetIKRotationWeight(IKGoal goal) const { return goals_[Index(goal)].rotationWeight; }
    // The goal as the last IK pass left it.
    const IKGoalState& AppliedIKGoal(IKGoal goal) const { return applied_[Index(goal)]; }
    int IKPassCount() const { return ikPasses_; }

    // Called during the IK pass while `owner` is active and enabled. Returns an id for removal.
    using IKListener = std::function<void(int layer)>;
    int AddIKListener(const Component& owner, IKListener listener);
    void RemoveIKListener(int id);

    // Every SetTrigger call, oldest first (the latest kTriggerLogLimit).
    const std::vector<std::string>& TriggerLog() const { return triggerLog_; }

    // One pass (see the header comment); the AnimatorSystem calls it.
    void RunPass(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;

  private:
    struct Layer {
        std::string state;
        float startNormalizedTime = 0;
        float time = 0;
        std::string previous;  // the state faded out of
        float previousTime = 0;
        float fadeTime = 0;  // since the state began
    };
    struct BonePose {
        Vec3 position{0};
        Quat rotation{1, 0, 0, 0};
    };
    struct Bone {
        std::string path;
        Ref<SceneNode> node;
        BonePose rest;
        bool resolved = false;
    };
    struct Listener {
        int id;
        Handle owner;
        IKListener call;
    };
    static size_t Index(IKGoal goal) { return static_cast<size_t>(goal) & 3u; }
    const Layer* FindLayer(int layer) const;
    void BuildBoneTable();
    void ApplyPose();
    void EvaluateState(const AnimationSet::State& state, float time, std::vector<BonePose>& out);
    void SampleMotion(const AnimationSet::Motion& motion, float t, std::vector<BonePose>& out);
    int BoneIndex(const std::string& path) const;

    std::unordered_map<std::string, float> floats_;
    std::unordered_map<std::string, float> floatVelocities_;
    std::unordered_map<std::string, int> ints_;
    std::unordered_map<std::string, bool> bools_;
    std::vector<std::string> pendingTriggers_;  // set order, no repeats
    std::vector<std::string> triggerLog_;
    std::vector<Layer> layers_;
    std::array<IKGoalState, 4> goals_{};
    std::array<IKGoalState, 4> applied_{};
    std::vector<Listener> listeners_;
    int nextListenerId_ = 1;
    int ikPasses_ = 0;
    const AnimationSet* bonesFor_ = nullptr;
    std::vector<Bone> bones_;
    std::vector<BonePose> poseA_, poseB_, poseC_;
};

class AnimatorSystem : public WorldSystem {
  public:
    explicit AnimatorSystem(World& world) : world_(&world) {}
    void Add(Animator& animator) { animators_.emplace_back(animator); }
    void Remove(const Animator& animator);
    void AfterUpdate() override;

  private:
    World* world_;
    std::vector<Ref<Animator>> animators_;
};

}  // namespace engine
