/*
 * Ages particles and trail points and emits new ones, on the world's game time. Enabling a
 * component adds it to the EffectsSystem, whose AfterUpdate calls its Advance each frame until
 * disabling removes it. A particle is nothing but an age: new ones are appended at 0 and all grow
 * by the same step, so the list stays oldest first. Removal only empties a reference, and the next
 * AfterUpdate drops the empty entries before it advances anything.
 */
#include "engine/render/Effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace {
template <class T>
void Compact(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r; }), list.end());
}
// Empties the entry instead of erasing it, so the indices of a running AfterUpdate loop stay valid
// if a component is disabled during it.
template <class T>
void Unlist(std::vector<Ref<T>>& list, const T& item) {
    for (auto& r : list)
        if (r.Get() == &item) r.Reset();
}
}  // namespace

// ---- ParticleEffect ----

void ParticleEffect::Fields(FieldVisitor& v) {
    v("duration", duration);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
    v("startLifetime", startLifetime);
    v("startSpeed", startSpeed);
    v("startSize", startSize);
    v("startColor", startColor);
    v("emissionEnabled", emissionEnabled);
    v("emissionRate", emissionRate);
    v("burstCount", burstCount);
    v("maxParticles", maxParticles);
    v("texture", texture);
    v("endSize", endSize);
    v("colorOverLifetime", colorOverLifetime);
    v("endColor", endColor);
    v("fadeStart", fadeStart);
    v("additive", additive);
    v("spread", spread);
    v("gravity", gravity);
    // The range checks apply to loaded values only. The negated comparisons in the second test
    // also refuse NaN.
    if (!v.IsReading()) return;
    if (duration < 0 || startLifetime < 0 || emissionRate < 0 || burstCount < 0 || maxParticles < 0)
        v.Fail("duration, startLifetime, emissionRate, burstCount and maxParticles must not be negative");
    else if (!(endSize >= 0) || !(fadeStart >= 0 && fadeStart <= 1) || !(spread >= 0 && spread <= 180))
        v.Fail("endSize must not be negative, fadeStart must lie in [0, 1] and spread in [0, 180] degrees");
}

void ParticleEffect::Play() {
    if (playing_) return;
    playing_ = true;
    emitted_ = 0;
    StartCycle();
}

// Also run for each repeat of a loop, so the fraction of a particle still owed is dropped, while
// emitted_ goes on counting across cycles.
void ParticleEffect::StartCycle() {
    time_ = 0;
    emitCarry_ = 0;
    cycleEnded_ = false;
    if (emissionEnabled && burstCount > 0) Emit(burstCount);
}

void ParticleEffect::Stop(bool clear) {
    playing_ = false;
    if (clear) Clear();
}

void ParticleEffect::Clear() {
    ages_.clear();
}

bool ParticleEffect::IsEmitting() const {
    return playing_ && !cycleEnded_ && emissionEnabled;
}

// Emits no more than maxParticles leaves room for: with a limit of 1000 and 995 alive, a request
// for 10 adds 5 and the rest are lost. Room is negative when the limit was lowered below the live
// count, and then nothing is added.
void ParticleEffect::Emit(int count) {
    const int room = std::max(maxParticles, 0) - static_cast<int>(ages_.size());
    const int n = std::clamp(count, 0, std::max(room, 0));
    ages_.insert(ages_.end(), static_cast<size_t>(n), 0.0f);
    emitted_ += n;
}

void ParticleEffect::Advance(float dt) {
    if (dt <= 0) return;
    // Ageing comes before emission, so particles born in this call start at age 0. It also runs
    // after Stop, letting the remaining ones die out.
    for (float& age : ages_)
        age += dt;
    const float lifetime = std::max(startLifetime, 0.0f);
    ages_.erase(std::remove_if(ages_.begin(), ages_.end(), [lifetime](float age) { return age >= lifetime; }),
                ages_.end());
    if (!playing_) return;

    // A cycle too short to advance the clock would never end the loop below: such an effect
    // plays as if its cycle were one frame long.
    const float cycle =
        std::max(duration, 0.0f) > 1e-4f ? duration : (duration > 0 ? std::max(dt, 1e-4f) : 0.0f);
    float left = dt;
    // Several cycles can end within one long frame.
    while (left > 0 && !cycleEnded_) {
        // Steps to the end of the cycle or of the frame, whichever is nearer: a 0.5 second loop
        // given 1.2 seconds from time 0 takes steps of 0.5, 0.5 and 0.2. With a duration of 0 the
        // whole frame is one step and the run ends, even with loop set.
        const float step = cycle > 0 ? std::clamp(cycle - time_, 0.0f, left) : left;
        if (emissionEnabled && emissionRate > 0) {
            // Keeps the fraction between frames: a rate of 10 at 0.016 seconds adds 0.16 a frame,
            // so the seventh frame reaches 1.12, emits one and carries 0.12.
            emitCarry_ += emissionRate * step;
            const int whole = static_cast<int>(std::floor(emitCarry_));
            emitCarry_ -= static_cast<float>(whole);
            Emit(whole);
        }
        time_ += step;
        left -= step;
        if (cycle <= 0 || time_ >= cycle) {
            if (loop && cycle > 0)
                StartCycle();
            else
                cycleEnded_ = true;
        }
    }
    // A run without loop counts as playing until its last particle has died.
    if (cycleEnded_ && ages_.empty()) playing_ = false;
}

void ParticleEffect::OnEnable() {
    GetWorld().System<EffectsSystem>().Add(*this);
    if (playOnAwake) Play();
}

void ParticleEffect::OnDisable() {
    Stop(true);
    if (auto* sys = GetWorld().FindSystem<EffectsSystem>()) sys->Remove(*this);
}

// ---- Trail ----

void Trail::Fields(FieldVisitor& v) {
    v("time", time);
    v("emitting", emitting);
    v("minVertexDistance", minVertexDistance);
    v("startWidth", startWidth);
    v("endWidth", endWidth);
    v("color", color);
    v("texture", texture);
    v("additive", additive);
}

// Points age and expire even when not emitting, so a stopped trail shrinks away.
void Trail::Advance(float dt) {
    for (Point& p : points_)
        p.age += std::max(dt, 0.0f);
    const float life = std::max(time, 0.0f);
    points_.erase(
        std::remove_if(points_.begin(), points_.end(), [life](const Point& p) { return p.age >= life; }),
        points_.end());
    if (!emitting) return;
    const Vec3 here = Node().Position();
    // Distance is measured from the last stored point, so slow movement adds up: at 0.06 a frame
    // and a minimum of 0.1, every second frame stores one.
    if (points_.empty() || glm::length(here - points_.back().position) >= std::max(minVertexDistance, 0.0f))
        points_.push_back({here, 0.0f});
}

void Trail::OnEnable() {
    points_.clear();
    GetWorld().System<EffectsSystem>().Add(*this);
}

void Trail::OnDisable() {
    if (auto* sys = GetWorld().FindSystem<EffectsSystem>()) sys->Remove(*this);
}

// ---- EffectsSystem ----

void EffectsSystem::Remove(const ParticleEffect& effect) {
    Unlist(particles_, effect);
}

void EffectsSystem::Remove(const Trail& trail) {
    Unlist(trails_, trail);
}

void EffectsSystem::AfterUpdate() {
    Compact(particles_);
    Compact(trails_);
    const float dt = world_->GetClock().deltaTime;
    // Indexed, with the size read again each time, because an Advance that led to a new component
    // being added could reallocate the list.
    for (size_t i = 0; i < particles_.size(); ++i)
        if (ParticleEffect* p = particles_[i].Get()) p->Advance(dt);
    for (size_t i = 0; i < trails_.size(); ++i)
        if (Trail* t = trails_[i].Get()) t->Advance(dt);
}

}  // namespace engine
