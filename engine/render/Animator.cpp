/*
 * Turns triggers and Play calls into node poses. Play records a state name and its clocks on a
 * layer; RunPass moves the clocks on, and ApplyPose samples the clip set for layer 0, blends in
 * scratch buffers and writes local transforms to the nodes. The pose buffers share the bone
 * table's indexes, so both are rebuilt together when the clip set pointer changes. AnimatorSystem
 * runs the enabled animators in AfterUpdate, and IK listeners are called once the nodes are posed.
 */
#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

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
    v("animations", animations);
}

// A state started before Awake wins over defaultState, since the default is played only while
// layer 0 has no state.
void Animator::Awake() {
    if (!defaultState.empty() && CurrentState(0).empty()) Play(defaultState, 0, 0);
}

// ---- parameters ----

void Animator::SetTrigger(std::string_view name) {
    // A name already pending is not queued again, so it keeps its first place in the order; the
    // log below still records the repeat.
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

// Setting a value directly also zeroes its spring velocity, so a later damped call starts from
// rest. NaN is refused because it would persist in the spring and defeat the threshold comparisons
// in EvaluateState.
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
    // With dampTime 0.1 and a step of 0.05, omega is 20, x is 1 and decay is about 0.368, close to
    // exp(-1). A value at rest at 0 with target 1 has change -1 and temp -1, and moves to about
    // 0.26.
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

// The outgoing state and its clock are saved before being overwritten, so ApplyPose can fade from
// where it stood. Playing the current state again restarts it and fades from its old time. A new
// highest layer also creates any missing layers below it, with empty names that RunPass does not
// advance.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    layer = std::clamp(layer, 0, kMaxLayers - 1);
    if (static_cast<int>(layers_.size()) <= layer) layers_.resize(static_cast<size_t>(layer) + 1);
    Layer& l = layers_[static_cast<size_t>(layer)];
    l.previous = l.state;
    l.previousTime = l.time;
    l.fadeTime = 0;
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

// ---- clips ----

int Animator::BoneIndex(const std::string& path) const {
    for (size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].path == path) return static_cast<int>(i);
    return -1;
}

// Gathers each distinct track path, then resolves it to a node and takes that node's current local
// transform as its rest pose. An unresolved path keeps its slot with a null node, so indexes still
// match the pose buffers and ApplyPose passes over it.
void Animator::BuildBoneTable() {
    bonesFor_ = animations.get();
    bones_.clear();
    if (!bonesFor_) return;
    for (const auto& state : bonesFor_->states)
        for (const auto& motion : state.motions)
            for (const auto& track : motion.tracks)
                if (BoneIndex(track.bone) < 0) bones_.push_back({track.bone, {}, {}, false});
    for (Bone& b : bones_) {
        SceneNode* n = &Node();
        size_t start = 0;
        while (n && start <= b.path.size()) {
            // For "Hips/LegL" the first turn takes Hips and moves start to 5; the second finds no
            // slash, takes LegL up to the end at 9 and moves start to 10, which ends the loop.
            const size_t slash = std::min(b.path.find('/', start), b.path.size());
            n = n->FindChild(std::string_view(b.path).substr(start, slash - start));
            start = slash + 1;
        }
        if (!n) {
            std::string text = MessagePrefix();
            text += "its animations name \"";
            text += b.path;
            text += "\", which is not below it; that track is skipped";
            Log::Warning(text);
            continue;
        }
        b.node = n;
        b.rest = {n->LocalPosition(), n->LocalRotation()};
        b.resolved = true;
    }
    poseA_.resize(bones_.size());
    poseB_.resize(bones_.size());
    poseC_.resize(bones_.size());
}

void Animator::SampleMotion(const AnimationSet::Motion& motion, float t, std::vector<BonePose>& out) {
    // Starting from rest gives bones this motion does not track a defined pose, instead of
    // whatever the buffer held from an earlier sample.
    for (size_t i = 0; i < bones_.size(); ++i)
        out[i] = bones_[i].rest;
    for (const auto& track : motion.tracks) {
        const int i = BoneIndex(track.bone);
        if (i < 0) continue;
        BonePose& p = out[static_cast<size_t>(i)];
        AnimationSet::SamplePosition(track, t, p.position);
        AnimationSet::SampleRotation(track, t, p.rotation);
    }
}

// The second motion is sampled into poseC_, so out must be another buffer, already sized to the
// bone table.
void Animator::EvaluateState(const AnimationSet::State& state, float time, std::vector<BonePose>& out) {
    const auto& motions = state.motions;
    size_t a = 0, b = 0;
    float w = 0;
    if (motions.size() > 1 && !state.blendParameter.empty()) {
        const float value = GetFloat(state.blendParameter);
        if (value >= motions.back().threshold) {
            a = b = motions.size() - 1;
        } else if (value > motions.front().threshold) {
            // Here value lies above the first threshold and below the last, so the scan stops at
            // the first larger threshold with b at least 1, and the divisor is above zero. With
            // thresholds 0 and 3 and a value of 1.5, a is 0, b is 1 and w is 0.5.
            while (b < motions.size() && motions[b].threshold <= value)
                ++b;
            a = b - 1;
            w = (value - motions[a].threshold) / (motions[b].threshold - motions[a].threshold);
        }
    }
    // Blended motions keep step: both play the same share of their own length.
    const float length = motions[a].length + (motions[b].length - motions[a].length) * w;
    // With lengths 0.8 and 0.6 and w at 0.5 the shared length is 0.7, so a time of 0.35 gives
    // phase 0.5 and samples the motions at 0.4 and 0.3 seconds. Looping keeps the fraction, so
    // 2.25 becomes 0.25; otherwise the phase stops at 1.
    float phase = std::max(time, 0.0f) / length;
    phase = state.loop ? phase - std::floor(phase) : std::min(phase, 1.0f);
    SampleMotion(motions[a], phase * motions[a].length, out);
    if (b == a) return;
    SampleMotion(motions[b], phase * motions[b].length, poseC_);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].position += (poseC_[i].position - out[i].position) * w;
        out[i].rotation = glm::slerp(out[i].rotation, poseC_[i].rotation, w);
    }
}

void Animator::ApplyPose() {
    if (animations.get() != bonesFor_) BuildBoneTable();
    if (!bonesFor_ || layers_.empty()) return;
    const Layer& l = layers_[0];
    const AnimationSet::State* state = bonesFor_->Find(l.state);
    if (!state) return;
    EvaluateState(*state, l.time, poseA_);
    const AnimationSet::State* before = l.previous.empty() ? nullptr : bonesFor_->Find(l.previous);
    // While time runs forwards, a fade of zero fails this test and the new state shows at once. At
    // 0.05 s into a 0.15 s fade, w is one third.
    if (before && l.fadeTime < state->fade) {
        EvaluateState(*before, l.previousTime, poseB_);
        const float w = l.fadeTime / state->fade;
        for (size_t i = 0; i < poseA_.size(); ++i) {
            poseA_[i].position = poseB_[i].position + (poseA_[i].position - poseB_[i].position) * w;
            poseA_[i].rotation = glm::slerp(poseB_[i].rotation, poseA_[i].rotation, w);
        }
    }
    for (size_t i = 0; i < bones_.size(); ++i)
        if (SceneNode* n = bones_[i].node.Get()) {
            n->SetLocalPosition(poseA_[i].position);
            n->SetLocalRotation(poseA_[i].rotation);
        }
}

// ---- IK ----

void Animator::SetIKPosition(IKGoal goal, const Vec3& position) {
    goals_[Index(goal)].position = position;
}
void Animator::SetIKRotation(IKGoal goal, const Quat& rotation) {
    goals_[Index(goal)].rotation = rotation;
}
void Animator::SetIKPositionWeight(IKGoal goal, float weight) {
    // NaN would pass through std::clamp unchanged, so it is turned into zero first.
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
    // The queue is emptied before listeners run, so a trigger set by a listener waits for the next
    // pass. With several queued, the last one's state stays and the one before it becomes the fade
    // source.
    auto triggers = std::move(pendingTriggers_);
    pendingTriggers_.clear();
    for (const std::string& t : triggers)
        Play(t, 0, 0);
    const float step = std::max(deltaTime, 0.0f) * speed;
    for (Layer& l : layers_)
        if (!l.state.empty()) {
            // The outgoing state's clock runs on too, so it keeps moving while it fades out.
            l.time += step;
            l.previousTime += step;
            l.fadeTime += step;
        }
    ApplyPose();

    // Listeners whose owner is gone are dropped; a listener may add or remove listeners.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Listener& l) { return !HandleRegistry::Resolve(l.owner); }),
                     listeners_.end());
    // The copy keeps the iteration valid when listeners_ changes. A listener added now waits for
    // the next pass, while one removed now is still called in this one if its owner stays active.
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
    // Entries are reset, not erased, so an animator can be removed while AfterUpdate is looping
    // without shifting the other indexes; the next AfterUpdate drops the empty ones.
    for (auto& r : animators_)
        if (r.Get() == &animator) r.Reset();
}

void AnimatorSystem::AfterUpdate() {
    animators_.erase(
        std::remove_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return !r; }),
        animators_.end());
    const float dt = world_->GetClock().deltaTime;
    // Indexing with a fresh size check tolerates Add growing the vector during a pass; an enabled
    // animator added then also runs this frame.
    for (size_t i = 0; i < animators_.size(); ++i)
        if (Animator* a = animators_[i].Get())
            if (a->IsActiveAndEnabled()) a->RunPass(dt);
}

}  // namespace engine
