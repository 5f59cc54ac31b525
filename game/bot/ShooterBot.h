#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Types.h"
#include "game/bot/Bot.h"

namespace engine {
class Camera;
class SceneObject;
}  // namespace engine

namespace Vellicor {
class BezierMover;
class EnemyHealth;
class PlayerTankFire;
class TankTurretMovement;
}  // namespace Vellicor

namespace Vellicor::bot {

// Plays a rail-shooter level: keeps the finger down, turns the turret and slides the crosshair
// onto the most threatening target it can see, leading it by the shell's flight, and lifts the
// finger when the cannon is loaded and a shell fired now would meet the target.
class ShooterBot : public Strategy {
  public:
    explicit ShooterBot(const BotOptions& options);
    const char* Name() const override { return "shooter"; }
    bool Applies(engine::World& world) override;
    void Think(engine::World& world, double realTime) override;

    // Where a shell from `muzzle` flying at `speed` towards `aimPoint` passes closest to a target
    // at `position` moving with `velocity`: the distance, and the shell's flight time then.
    struct Pass {
        float distance = 0;
        float time = 0;
    };
    static Pass ClosestPass(const engine::Vec3& muzzle, const engine::Vec3& aimPoint, float speed,
                            const engine::Vec3& position, const engine::Vec3& velocity);

  private:
    struct Track {
        engine::Vec3 position{0};
        engine::Vec3 velocity{0};
        double time = -1;
    };
    struct Target {
        engine::SceneObject* object = nullptr;
        engine::Vec3 position{0};
        engine::Vec3 velocity{0};
        float radius = 1;
        int priority = 0;  // lower first
        float distance = 0;
    };

    void Press(engine::World& world, const engine::Vec2& at);
    void Release(engine::World& world);
    void UpdateTracks(engine::World& world);
    bool ChooseTarget(engine::World& world, const engine::Camera& camera, Target& out);
    // The turret turn that puts `point` in the crosshair's column; false when out of reach.
    bool TurnFor(const engine::Vec3& point, float& turn, engine::Vec2& screen);
    bool ShotWouldHit(engine::World& world, const engine::Camera& camera, const Target& target);
    // Casual: a new look at `target` (a new target, or after a shot), with fresh errors.
    void Engage(const engine::Camera& camera, const Target& target, double realTime, double reaction);

    BotOptions options_;
    Dice dice_;
    engine::Ref<PlayerTankFire> fire_;
    engine::Ref<TankTurretMovement> turret_;
    bool fingerDown_ = false;
    bool justReleased_ = false;
    bool justFired_ = false;
    engine::Vec2 finger_{540, 900};
    float grabTurn_ = 0;         // the turret's turn when the finger went down
    engine::Vec2 grabFinger_{};  // where it went down
    float shellSpeed_ = 320;     // refined from the first shell seen in flight
    bool shellSpeedSeen_ = false;
    // The level's vehicles, gathered once per tank (they exist, switched off, from the start).
    engine::Ref<BezierMover> tank_;
    std::vector<engine::Ref<EnemyHealth>> enemies_;
    int sinceGathered_ = 0;
    std::unordered_map<uint64_t, Track> tracks_;
    // Casual only: what the person is looking at and how far off its hand is.
    struct Engagement {
        uint64_t target = 0;
        double readyAt = 0;        // real time its reaction lets it act on the target
        engine::Vec3 aimError{0};  // where it believes the target is, relative to where it is
        float lead = 1;            // how much of the target's motion it allows for
        double pressAgainAt = 0;   // after a shot, the finger comes down again then
        double nextShotAt = 0;     // it does not fire again before this
    } casual_;
    // Casual: the person this seed plays, drawn once.
    struct Person {
        double reaction = 0.45;  // real seconds to act on a new target
        float aimError = 1;      // degrees
        float finger = 0.02f;    // fastest drag per frame, as a share of the screen's height
    } person_;
};

}  // namespace Vellicor::bot
