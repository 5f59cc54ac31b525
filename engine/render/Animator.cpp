#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/data/FieldVisitor.h"

namespace engine {

namespace {
template <class Map>
auto FindIn(const Map& map, std::string_view name) {
    return map.find(std::string(name));
}
}  // namespace

void Animator::Fields(FieldVisitor& v) {
    v("controller", controller);
    v("defaultState", defaultState);
    v("speed", speed);
}

void Animator::Awake() {
    if (!defaultState.empty() && CurrentState(0).empty()) Play(defaultState, 0, 0);
}

// ---- parameters ----

void Animator::SetTrigger(std::string_view name) {
    if (std::find(pendingTriggers_.begin(), pendingTriggers_.end(), name) == pendingTriggers_.end())
        pendingTriggers_.emplace_back(name);
    if (triggerLog_.size() >= kTriggerLogLimit) triggerLog_.erase(triggerLog_.begin());
    triggerLog_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) {
    pendingTriggers_.erase(std::remove(pendingTriggers_.begin(), pendingTriggers_.end(), name),
                           pendingTriggers_.end());
}

bool Animator::GetTrigger(std::string_view name) const {
    return std::find(pendingTriggers_.begin(), pendingTriggers_.end(), name) != pendingTriggers_.end();
}

void Animator::SetBool(std::string_view name, bool value) {
    bools_[std::string(name)] = value;
}
bool Animator::GetBool(std::string_view name) const {
    auto it = FindIn(bools_, name);
    return it != bools_.end() && it->second;
}
void Animator::SetInteger(std::string_view name, int value) {
    ints_[std::string(name)] = value;
}
int Animator::GetInteger(std::string_view name) const {
    auto it = FindIn(ints_, name);
    return it == ints_.end() ? 0 : it->second;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (std::isnan(value)) return;
    std::string key(name);
    floats_[key] = value;
    floatVelocities_[key] = 0;
}

float Animator::GetFloat(std::string_view name) const {
    auto it = FindIn(floats_, name);
    return it == floats_.end() ? 0.0f : it->second;
}

void Animator::SetFloat(std::string_view name, float target, float dampTime, float deltaTime) {
    if (std::isnan(target) || std::isnan(dampTime) || std::isnan(deltaTime)) return;
    if (dampTime <= 0) {
        SetFloat(name, target);
        return;
    }
    if (deltaTime <= 0) return;
    std::string key(name);
    float& value = floats_[key];
    float& velocity = floatVelocities_[key];
    // Critically damped spring, integrated exactly enough by the usual rational fit of exp.
    const float omega = 2.0f / dampTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = value - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float next = target + (change + temp) * decay;
    // Never overshoot the target.
    if ((target - value > 0) == (next > target)) {
        next = target;
        velocity = 0;
    }
    value = next;
}

// ---- states ----

const Animator::Layer* Animator::FindLayer(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return nullptr;
    return &layers_[static_cast<size_t>(layer)];
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    layer = std::clamp(layer, 0, kMaxLayers - 1);
    if (static_cast<int>(layers_.size()) <= layer) layers_.resize(static_cast<size_t>(layer) + 1);
    Layer& l = layers_[static_cast<size_t>(layer)];
    l.state = std::string(state);
    l.startNormalizedTime = std::isnan(normalizedTime) ? 0.0f : normalizedTime;
    l.time = 0;
}

const std::string& Animator::CurrentState(int layer) const {
    static const std::string kNone;
    const Layer* l = FindLayer(layer);
    return l ? l->state : kNone;
}

float Animator::StartNormalizedTime(int layer) const {
    const Layer* l = FindLayer(layer);
    return l ? l->startNormalizedTime : 0.0f;
}

float Animator::StateTime(int layer) const {
    const Layer* l = FindLayer(layer);
    return l ? l->time : 0.0f;
}

// ---- IK ----

void Animator::SetIKPosition(IKGoal goal, const Vec3& position) {
    goals_[Index(goal)].position = position;
}
void Animator::SetIKRotation(IKGoal goal, const Quat& rotation) {
    goals_[Index(goal)].rotation = rotation;
}
void Animator::SetIKPositionWeight(IKGoal goal, float weight) {
    goals_[Index(goal)].positionWeight = std::isnan(weight) ? 0.0f : std::clamp(weight, 0.0f, 1.0f);
}
void Animator::SetIKRotationWeight(IKGoal goal, float weight) {
    goals_[Index(goal)].rotationWeight = std::isnan(weight) ? 0.0f : std::clamp(weight, 0.0f, 1.0f);
}

int Animator::AddIKListener(const Component& owner, IKListener listener) {
    const int id = nextListenerId_++;
    listeners_.push_back({id, owner.GetHandle(), std::move(listener)});
    return id;
}

void Animator::RemoveIKListener(int id) {
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; }),
        listeners_.end());
}

// ---- the pass ----

void Animator::RunPass(float deltaTime) {
    auto triggers = std::move(pendingTriggers_);
    pendingTriggers_.clear();
    for (const std::string& t : triggers)
        Play(t, 0, 0);
    const float step = std::max(deltaTime, 0.0f) * speed;
    for (Layer& l : layers_)
        if (!l.state.empty()) l.time += step;

    // Listeners whose owner is gone are dropped; a listener may add or remove listeners.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Listener& l) { return !HandleRegistry::Resolve(l.owner); }),
                     listeners_.end());
    const auto listeners = listeners_;
    for (const Listener& l : listeners) {
        auto* owner = static_cast<Component*>(HandleRegistry::Resolve(l.owner));
        if (owner && owner->IsActiveAndEnabled() && l.call) l.call(0);
    }
    applied_ = goals_;
    ++ikPasses_;
}

void Animator::OnEnable() {
    GetWorld().System<AnimatorSystem>().Add(*this);
}

void Animator::OnDisable() {
    if (auto* sys = GetWorld().FindSystem<AnimatorSystem>()) sys->Remove(*this);
}

// ---- AnimatorSystem ----

void AnimatorSystem::Remove(const Animator& animator) {
    for (auto& r : animators_)
        if (r.Get() == &animator) r.Reset();
}

void AnimatorSystem::AfterUpdate() {
    animators_.erase(
        std::remove_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return !r; }),
        animators_.end());
    const float dt = world_->GetClock().deltaTime;
    for (size_t i = 0; i < animators_.size(); ++i)
        if (Animator* a = animators_[i].Get())
            if (a->IsActiveAndEnabled()) a->RunPass(dt);
}

}  // namespace engine
