#pragma once
// Particle effects and trails as state the renderer draws. The EffectsSystem advances every
// active, enabled effect and trail once a frame, after Update, on game time.
//
// A particle effect runs in cycles of `duration` seconds (repeated while `loop`), emitting
// `burstCount` particles at the start of each cycle and `emissionRate` per second while
// emission is enabled. Particles are not moved; each lives `startLifetime` seconds.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "engine/core/World.h"

namespace engine {

class ParticleEffect : public Component {
    ENGINE_COMPONENT(ParticleEffect, "ParticleEffect")
  public:
    float duration = 5;
    bool loop = true;
    // Plays whenever the effect becomes active and enabled.
    bool playOnAwake = true;
    float startLifetime = 1;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor = Color::White();
    bool emissionEnabled = true;
    float emissionRate = 10;  // particles per second
    int burstCount = 0;       // particles at the start of each cycle
    int maxParticles = 1000;
    std::string texture;
    // How particles look over their life: the size at the end as a multiple of the start, the
    // colour they turn to (with colorOverLifetime), the share of the life after which they fade
    // out, and whether they add light (fire, flashes, sparks) rather than cover (smoke, dust).
    float endSize = 0.7f;
    bool colorOverLifetime = false;
    Color endColor = Color::White();
    float fadeStart = 0.75f;
    bool additive = false;
    float spread = 35;  // degrees of the cone around the node's up they leave along
    float gravity = 0;  // units per second squared pulling them down (world space only)

    void Fields(FieldVisitor& v) override;

    // Starts a new run from time 0; does nothing while already playing.
    void Play();
    // Stops emitting; live particles fade out over their lifetime unless cleared.
    void Stop(bool clear = false);
    void Clear();

    // Between Play and Stop, or until a run without loop has ended and its particles died.
    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const;
    // Playing, or particles still alive.
    bool IsAlive() const { return playing_ || !ages_.empty(); }
    int ParticleCount() const { return static_cast<int>(ages_.size()); }
    // Seconds into the current cycle.
    float Time() const { return time_; }
    // Total particles emitted since the last Play.
    int EmittedCount() const { return emitted_; }
    // Ages of the live particles, oldest first; particle i was the
    // (EmittedCount() - ParticleCount() + i)-th emitted since Play.
    const std::vector<float>& Ages() const { return ages_; }

    void Advance(float dt);

    void OnEnable() override;
    void OnDisable() override;

  private:
    void Emit(int count);
    void StartCycle();

    std::vector<float> ages_;
    float time_ = 0;
    float emitCarry_ = 0;
    int emitted_ = 0;
    bool playing_ = false;
    bool cycleEnded_ = false;
};

class Trail : public Component {
    ENGINE_COMPONENT(Trail, "Trail")
  public:
    float time = 5;  // seconds a point stays
    bool emitting = true;
    float minVertexDistance = 0.1f;
    float startWidth = 1;
    float endWidth = 0;
    Color color = Color::White();
    // Drawn across the width (its middle row along the trail's centre); empty: flat colour.
    std::string texture;
    // Adds light (a tracer's streak) rather than covering what is behind.
    bool additive = false;

    void Fields(FieldVisitor& v) override;

    struct Point {
        Vec3 position;
        float age;
    };
    // Oldest first; the renderer adds the node's current position as the head.
    const std::vector<Point>& Points() const { return points_; }
    void Clear() { points_.clear(); }

    void Advance(float dt);

    // A trail switched on starts fresh instead of drawing a streak from where it was.
    void OnEnable() override;
    void OnDisable() override;

  private:
    std::vector<Point> points_;
};

class EffectsSystem : public WorldSystem {
  public:
    explicit EffectsSystem(World& world) : world_(&world) {}
    void Add(ParticleEffect& effect) { particles_.emplace_back(effect); }
    void Add(Trail& trail) { trails_.emplace_back(trail); }
    void Remove(const ParticleEffect& effect);
    void Remove(const Trail& trail);
    void AfterUpdate() override;

  private:
    World* world_;
    std::vector<Ref<ParticleEffect>> particles_;
    std::vector<Ref<Trail>> trails_;
};

}  // namespace engine
