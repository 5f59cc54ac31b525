/*
 * Plays the rail shooter with one finger: holding and dragging turns the turret and moves the
 * crosshair, and lifting fires. Each Think refreshes handles to the tank's parts, measures how
 * enemies and rockets move, picks a target, solves for the turn that puts its predicted position
 * under the crosshair, then either lifts or drags a limited step towards it. Tracks must be
 * updated before a target is chosen, because an object without a track is passed over. Expert
 * lifts when a simulated shell would hit; casual adds reaction delays, an aim error and partial
 * lead, and lifts when the crosshair looks close enough.
 */
#include "game/bot/ShooterBot.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/services/Platform.h"
#include "engine/spline/Spline.h"
#include "game/shooter/BezierMover.h"
#include "game/shooter/EnemyCopFollow.h"
#include "game/shooter/EnemyHealth.h"
#include "game/shooter/HelicopterMovement.h"
#include "game/shooter/PlayerTankFire.h"
#include "game/shooter/RocketScript.h"
#include "game/shooter/TankBulletFire.h"
#include "game/shooter/TankTurretMovement.h"
#include "game/shooter/Tutorial.h"

namespace Vellicor::bot {

namespace {
// Kept below the length of the aiming ray, so a target accepted at this distance from the camera
// is still within that ray's reach.
constexpr float kReach = PlayerTankFire::kAimReach - 10;
constexpr float kNearest = 8;
constexpr float kMaxDrag = 260;  // pixels the finger moves in one frame
// Think calls between two rebuilds of the enemy list; an enemy created in between goes unnoticed
// until the next one.
constexpr int kGatherFrames = 30;
constexpr float kShellLifetime = static_cast<float>(TankBulletFire::kLifetime);

// A person's hand, in real seconds and fractions of the screen's height. Each seed is another
// person: its own reaction, aim and finger speed drawn once from these ranges.
constexpr double kReactionMin = 0.3, kReactionMax = 0.6;   // to a target newly in view
constexpr double kRefocusMin = 0.15, kRefocusMax = 0.35;   // to the same target after a shot
constexpr double kRepressMin = 0.12, kRepressMax = 0.3;    // from lifting to pressing again
// Added to the weapon's own timeout: with a timeout of 1 s the next casual shot comes at least
// 1.15 to 1.5 s after the last.
constexpr double kShotGapMin = 0.15, kShotGapMax = 0.5;    // beyond the reload, between shots
constexpr float kAimErrorMin = 0.5f, kAimErrorMax = 1.4f;  // degrees: deviation of its aim
constexpr float kLeadMin = 0.4f, kLeadMax = 1.0f;          // share of the motion it allows for
constexpr float kFingerMin = 0.015f, kFingerMax = 0.03f;   // of the height, per frame
// A share of the screen's height: on a screen 1000 pixels high, both offsets must be under 12
// pixels.
constexpr float kOnTarget = 0.012f;                        // close enough to let go

// Index in the upper half, generation in the lower: index 5, generation 2 gives 5 * 2^32 + 2. An
// object with the same index but another generation therefore does not inherit the old one's
// track.
uint64_t Key(const engine::SceneObject& o) {
    const engine::Handle h = o.GetHandle();
    return (static_cast<uint64_t>(h.index) << 32) | h.generation;
}

// The middle of what a shell can hit, and how far it reaches from there.
bool Extent(engine::SceneObject& o, engine::Vec3& centre, float& radius) {
    // The first enabled collider that reports bounds decides; later ones are not merged in.
    for (engine::Collider* c : o.GetComponents<engine::Collider>()) {
        if (!c->Enabled()) continue;
        engine::Vec3 lo, hi;
        if (!c->GetBounds(lo, hi)) continue;
        centre = (lo + hi) * 0.5f;
        const engine::Vec3 half = (hi - lo) * 0.5f;
        // The smallest half extent is used, so a long vehicle is not credited with its length:
        // halves of 1, 0.8 and 2.5 give 0.8. The floor keeps flat shapes from becoming impossible
        // to hit.
        radius = std::max(0.4f, std::min({half.x, half.y, half.z}));
        return true;
    }
    // Both outputs are filled on this path too, which the callers rely on, as they ignore the
    // result.
    centre = o.Node().Position();
    radius = 0.8f;
    return false;
}
}  // namespace

std::unique_ptr<Strategy> MakeShooterStrategy(const BotOptions& options) {
    return std::make_unique<ShooterBot>(options);
}

// The multiplier and offset differ from the runner strategy's, so the two draw different sequences
// from one seed. The order of the draws below is part of what a seed means: reordering them gives
// every seed another person.
ShooterBot::ShooterBot(const BotOptions& options)
    : options_(options), dice_(options.seed * 2654435761ull + 1) {
    if (options_.skill != Skill::Casual) return;
    person_.reaction = dice_.Uniform(kReactionMin, kReactionMax);
    person_.aimError = static_cast<float>(dice_.Uniform(kAimErrorMin, kAimErrorMax));
    person_.finger = static_cast<float>(dice_.Uniform(kFingerMin, kFingerMax));
}

// Starts dealing with a target: sets when the bot may act on it and draws a fresh aim error and
// lead share. Both then stay fixed until the next call, so the aim is steadily off instead of
// trembling each frame.
void ShooterBot::Engage(const engine::Camera& camera, const Target& target, double realTime,
                        double reaction) {
    casual_.target = Key(*target.object);
    casual_.readyAt = realTime + reaction;
    // Off by an angle in the view's plane: the farther the target, the farther off.
    const float spread = target.distance * std::tan(person_.aimError * engine::kDegToRad);
    const engine::Vec3 right = camera.Node().Rotation() * engine::Vec3(1, 0, 0);
    const engine::Vec3 up = camera.Node().Rotation() * engine::Vec3(0, 1, 0);
    // Stored as a world-space offset. With a deviation of 1 degree at distance 100, the spread is
    // about 1.75 units along each axis.
    casual_.aimError = right * static_cast<float>(dice_.Gaussian()) * spread +
                       up * static_cast<float>(dice_.Gaussian()) * spread;
    casual_.lead = static_cast<float>(dice_.Uniform(kLeadMin, kLeadMax));
}

bool ShooterBot::Applies(engine::World& world) {
    return world.FindComponent<BezierMover>() != nullptr;
}

// Remembers where the finger went down and the turret's turn at that moment. Think derives later
// finger positions from this pair, so both must be taken at the same press.
void ShooterBot::Press(engine::World& world, const engine::Vec2& at) {
    world.GetInput().PressPointer(at);
    fingerDown_ = true;
    finger_ = at;
    grabFinger_ = at;
    if (const TankTurretMovement* turret = turret_.Get()) grabTurn_ = turret->Turn().x;
}

// Besides lifting the finger, this leaves a flag for the next Think, which uses it to look for the
// new shell and to keep the finger up for that frame.
void ShooterBot::Release(engine::World& world) {
    world.GetInput().ReleasePointer();
    fingerDown_ = false;
    justReleased_ = true;
}

// Treats shell and target as moving in straight lines at constant speed and returns their smallest
// distance and when it occurs. With the target 100 ahead moving 5 sideways and a shell of speed
// 100 aimed at where it is now, the pass is at about 1 s and misses by about 5.
ShooterBot::Pass ShooterBot::ClosestPass(const engine::Vec3& muzzle, const engine::Vec3& aimPoint,
                                         float speed, const engine::Vec3& position,
                                         const engine::Vec3& velocity) {
    const engine::Vec3 to = aimPoint - muzzle;
    const float length = glm::length(to);
    // An aim point on top of the muzzle has no direction; a zero velocity avoids dividing by that
    // length.
    const engine::Vec3 shell = length > 1e-5f ? to / length * speed : engine::Vec3(0);
    // Target relative to the shell: r(t) = r0 + w t.
    const engine::Vec3 r0 = position - muzzle;
    const engine::Vec3 w = velocity - shell;
    const float ww = glm::dot(w, w);
    // With equal velocities the distance does not change, so any time would do and 0 avoids
    // dividing by zero.
    float t = ww > 1e-8f ? -glm::dot(r0, w) / ww : 0.0f;
    // A closest point in the past counts as now, and one after the shell has expired counts as the
    // end of its life.
    t = std::clamp(t, 0.0f, kShellLifetime);
    return {glm::length(r0 + w * t), t};
}

// Builds the new table from what is present now and swaps it in at the end, so tracks of
// destroyed, inactive or removed objects drop out by themselves. World time is used, so velocities
// match the game's motion when it slows or stops.
void ShooterBot::UpdateTracks(engine::World& world) {
    const double now = world.GetClock().time;
    std::unordered_map<uint64_t, Track> next;
    auto track = [&](engine::SceneObject& o, const engine::Vec3& p) {
        // A first sighting starts at zero velocity and later ones move halfway to the measured
        // value: a steady 10 reads as 5, 7.5, then 8.75.
        Track t{p, engine::Vec3(0), now};
        if (auto it = tracks_.find(Key(o)); it != tracks_.end() && now > it->second.time) {
            const engine::Vec3 v = (p - it->second.position) / static_cast<float>(now - it->second.time);
            // Smoothed, so one uneven frame does not throw the lead off.
            t.velocity = it->second.time < 0 ? v : glm::mix(it->second.velocity, v, 0.5f);
        } else if (it != tracks_.end()) {
            // The clock has not advanced, so no velocity can be measured. Keeping the old position
            // and time together lets the next measurement span the whole gap.
            t = it->second;
        }
        next[Key(o)] = t;
    };
    for (const auto& ref : enemies_) {
        EnemyHealth* e = ref.Get();
        if (!e || e->isDestroyed || !e->Object().ActiveInHierarchy()) continue;
        engine::Vec3 c;
        float r;
        Extent(e->Object(), c, r);
        track(e->Object(), c);
    }
    // Rockets ride with the tank.
    if (const BezierMover* tank = tank_.Get())
        for (RocketScript* rocket : tank->Object().GetComponentsInChildren<RocketScript>())
            track(rocket->Object(), rocket->Node().Position());
    // Looks for a shell in the Think right after a release, until one has given its speed. Before
    // that the lead is worked out with the initial value of shellSpeed_.
    if (!shellSpeedSeen_ && justFired_)
        for (const TankBulletFire* shell : world.FindComponents<TankBulletFire>())
            if (const auto* body = shell->Object().GetComponent<engine::RigidBody>()) {
                const float speed = glm::length(body->Velocity());
                // Slower bodies are ignored, as their speed would make the computed flight times
                // far too long.
                if (speed > 50) {
                    shellSpeed_ = speed;
                    shellSpeedSeen_ = true;
                }
            }
    tracks_ = std::move(next);
}

// Finds the turret turn that brings a world point onto the crosshair's column, and the screen
// height at which the point then appears. It works on a model of the view and moves nothing.
// turret_ must be live when this is called, and the outputs count only when it returns true.
bool ShooterBot::TurnFor(const engine::Vec3& point, float& turn, engine::Vec2& screen) {
    const TankTurretMovement* turretMovement = turret_.Get();
    const PlayerTankFire* fire = fire_.Get();
    const engine::Camera* camera = engine::Camera::Main(turretMovement->GetWorld());
    const engine::SceneNode* crosshair = fire ? fire->Crosshair() : nullptr;
    if (!camera || !crosshair) return false;
    const engine::SceneNode& cam = camera->Node();
    // The camera rides on the turret: turning the turret turns the view about the turret's axis.
    const engine::SceneNode* turret = turretMovement->TurretNode();
    const float rotateBy = turretMovement->rotateBy;
    // With no rotation per unit of turn, no turn can change the view, so there is nothing to
    // solve.
    if (!turret || rotateBy == 0) return false;
    const float current = turretMovement->Turn().x;
    // Taking the current yaw off the turret's rotation leaves the parent's, to which any trial yaw
    // can be applied. The camera's offset and rotation in turret space stay constant while it
    // turns.
    const engine::Quat currentYaw = engine::EulerToQuat({0, current * rotateBy, 0});
    // The turret's parent pose, and the camera's pose relative to the turret.
    const engine::Quat parentRotation = turret->Rotation() * glm::inverse(currentYaw);
    const engine::Vec3 pivot = turret->Position();
    const engine::Vec3 camOffset = glm::inverse(turret->Rotation()) * (cam.Position() - pivot);
    const engine::Quat camLocal = glm::inverse(turret->Rotation()) * cam.Rotation();

    const float h = static_cast<float>(engine::Screen::Height());
    const float w = static_cast<float>(engine::Screen::Width());
    // Focal length in pixels: height 1080 and a 60 degree field of view give 540 / 0.577, about
    // 935. Dividing pixel offsets by it makes them comparable with x / z in camera space.
    const float focal = (h * 0.5f) / std::tan(camera->FieldOfView() * 0.5f * engine::kDegToRad);
    const float wantX = (crosshair->Position().x - w * 0.5f) / focal;
    auto columnError = [&](float t, engine::Vec3* local) {
        const engine::Quat turretRotation = parentRotation * engine::EulerToQuat({0, t * rotateBy, 0});
        const engine::Vec3 camPos = pivot + turretRotation * camOffset;
        const engine::Quat camRot = turretRotation * camLocal;
        const engine::Vec3 l = glm::inverse(camRot) * (point - camPos);
        if (local) *local = l;
        // A point behind or nearly at the camera plane has no usable projection. A large error
        // with the sign of its side still tells the bisection which way to go.
        return l.z > 0.1f ? l.x / l.z - wantX : (l.x >= 0 ? 10.0f : -10.0f);
    };
    // The error grows with the turn across the reachable range: bisect.
    float lo = -TankTurretMovement::kMaxTurn, hi = TankTurretMovement::kMaxTurn;
    float elo = columnError(lo, nullptr), ehi = columnError(hi, nullptr);
    // Equal signs at both ends mean the crosshair's column cannot meet the point within the
    // turret's range.
    if (elo * ehi > 0) return false;
    for (int i = 0; i < 30; ++i) {
        const float mid = 0.5f * (lo + hi);
        const float e = columnError(mid, nullptr);
        // Replaces the end whose error has the same sign as the middle's, so the crossing stays
        // between lo and hi.
        if ((e < 0) == (elo < 0)) {
            lo = mid;
            elo = e;
        } else {
            hi = mid;
        }
    }
    turn = 0.5f * (lo + hi);
    engine::Vec3 local;
    // Evaluated once more because the last trial turn is not the one returned, and the height must
    // belong to the returned turn.
    columnError(turn, &local);
    if (local.z <= 0.1f) return false;
    screen = {crosshair->Position().x, h * 0.5f + local.y / local.z * focal};
    return true;
}

// Picks the lowest priority number, then the nearest to the camera, among targets that can be
// reached and seen. out is written only for a candidate that passed every test, so it is untouched
// when the result is false.
bool ShooterBot::ChooseTarget(engine::World& world, const engine::Camera& camera, Target& out) {
    const engine::Vec3 eye = camera.Node().Position();
    const PlayerTankFire* fire = fire_.Get();
    const TankTurretMovement* turret = turret_.Get();
    const engine::SceneNode* muzzle = fire->Muzzle();
    if (!muzzle || !turret) return false;
    bool found = false;
    auto consider = [&](engine::SceneObject& o, int priority) {
        auto it = tracks_.find(Key(o));
        if (it == tracks_.end()) return;
        engine::Vec3 centre;
        float radius;
        Extent(o, centre, radius);
        // A person keeps to the target it is dealing with.
        if (options_.skill == Skill::Casual && Key(o) == casual_.target) priority = -1;
        Target t{&o, centre, it->second.velocity, radius, priority, glm::distance(eye, centre)};
        if (t.distance < kNearest || t.distance > kReach) return;
        // Runs before the costly turn search and raycast. On a full tie the earlier candidate
        // stays.
        if (found && std::tie(out.priority, out.distance) <= std::tie(t.priority, t.distance)) return;
        // Lead: where the target will be when a shell gets there.
        engine::Vec3 lead = centre;
        // The flight time depends on the lead point and the reverse, so it is refined in rounds. A
        // target 100 away receding at 20, with a shell speed of 200, gives 110, 111, 111.1; the
        // exact answer is 111.11.
        for (int i = 0; i < 3; ++i)
            lead = centre + t.velocity * (glm::distance(muzzle->Position(), lead) / shellSpeed_);
        float turn;
        engine::Vec2 screen;
        if (!TurnFor(lead, turn, screen)) return;
        const engine::SceneNode* top = turret->CrosshairTop();
        const engine::SceneNode* bottom = turret->CrosshairBottom();
        // The wanted height must lie between the two marks with 2 pixels to spare. Without both
        // marks this test is skipped.
        if (top && bottom && (screen.y <= bottom->Position().y + 2 || screen.y >= top->Position().y - 2))
            return;
        // Something solid in the way (a building, the road's edge) hides it.
        engine::RaycastHit hit;
        const engine::Vec3 to = centre - eye;
        // The ray ends one radius short of the centre, so that the target's own near side or
        // ground touching it is less likely to count as cover.
        if (world.System<engine::PhysicsWorld>().Raycast(eye, to, hit, glm::length(to) - radius,
                                                         ~fire->DontShootLayers())) {
            // Colliders may sit on children, so the owner is looked up through the parents. The
            // enemy's own parts do not hide it, but another enemy does.
            const EnemyHealth* blocker = hit.collider->Object().GetComponentInParent<EnemyHealth>();
            if (!blocker || &blocker->Object() != &o) return;
        }
        out = t;
        found = true;
    };
    for (const auto& ref : enemies_) {
        EnemyHealth* e = ref.Get();
        if (!e || e->isDestroyed || !e->Object().ActiveInHierarchy()) continue;
        engine::SceneObject& o = e->Object();
        // Helicopters come first, followed by cop cars, rockets and the remaining enemies; a
        // distant helicopter therefore beats a cop car close by.
        int priority = 3;
        if (o.GetComponent<HelicopterMovement>())
            priority = 0;
        else if (o.GetComponent<EnemyCopFollow>())
            priority = 1;
        consider(o, priority);
    }
    if (const BezierMover* tank = tank_.Get())
        for (RocketScript* rocket : tank->Object().GetComponentsInChildren<RocketScript>())
            consider(rocket->Object(), 2);
    return found;
}

// Predicts a shot fired now, from where the crosshair stands at present and not from the turn
// being steered to. The crosshair's ray gives the aim point, and the shell is then followed from
// the muzzle, which lies elsewhere than the camera.
bool ShooterBot::ShotWouldHit(engine::World& world, const engine::Camera& camera, const Target& target) {
    const PlayerTankFire* fire = fire_.Get();
    const engine::SceneNode* crosshair = fire->Crosshair();
    const engine::SceneNode* muzzle = fire->Muzzle();
    if (!crosshair || !muzzle) return false;
    const engine::Ray ray = camera.ScreenPointToRay({crosshair->Position().x, crosshair->Position().y});
    engine::RaycastHit hit;
    engine::Vec3 aim = ray.GetPoint(PlayerTankFire::kMissDistance);
    float stop = 1e9f;
    if (world.System<engine::PhysicsWorld>().Raycast(ray.origin, ray.direction, hit,
                                                     PlayerTankFire::kAimReach, ~fire->DontShootLayers())) {
        aim = hit.point;
        const EnemyHealth* owner = hit.collider->Object().GetComponentInParent<EnemyHealth>();
        // Anything but the target ends the flight there, with 2 units of slack. An obstacle 40
        // from the muzzle gives 42, so a pass 60 along the path is refused.
        if (!owner || &owner->Object() != target.object)
            stop = glm::distance(muzzle->Position(), hit.point) + 2;
    }
    const Pass pass = ClosestPass(muzzle->Position(), aim, shellSpeed_, target.position, target.velocity);
    // A tenth of the radius is kept as margin: a radius of 0.8 needs a pass closer than 0.72.
    return pass.distance < target.radius * 0.9f && pass.time * shellSpeed_ <= stop;
}

void ShooterBot::Think(engine::World& world, double realTime) {
    const bool casual = options_.skill == Skill::Casual;
    BezierMover* mover = world.FindComponent<BezierMover>();
    PlayerTankFire* fire = mover ? mover->Object().GetComponent<PlayerTankFire>() : nullptr;
    TankTurretMovement* turret = mover ? mover->Object().GetComponent<TankTurretMovement>() : nullptr;
    // Stored even when null, so the helpers do not work with parts of an earlier tank.
    fire_ = fire;
    turret_ = turret;
    if (!fire || !turret) return;
    if (tank_.Get() != mover) {
        // A new level: a fresh memory of where things were.
        tank_ = mover;
        tracks_.clear();
        fingerDown_ = false;
        // Drops the old target and its timers, while the person drawn in the constructor and the
        // learned shell speed carry over to the next level.
        casual_ = {};
        sinceGathered_ = kGatherFrames;
    }
    // The road is laid in the level's first frame; vehicles come with it, switched off.
    if (++sinceGathered_ >= kGatherFrames) {
        sinceGathered_ = 0;
        enemies_.clear();
        // Inactive vehicles are gathered too. Their state is tested at each use, so one that gets
        // switched on can be tracked at once, without waiting for the next rebuild.
        for (EnemyHealth* e : world.FindComponents<EnemyHealth>(true))
            enemies_.emplace_back(e);
    }
    // Copied and cleared here so that a release is seen by one later Think; a Release further down
    // sets the flag afresh.
    const bool justReleased = justReleased_;
    justReleased_ = false;
    justFired_ = justReleased;
    if (!turret->Enabled() || !fire->Enabled()) {
        // Play is over: let go.
        if (fingerDown_) Release(world);
        return;
    }
    UpdateTracks(world);
    engine::SceneNode* crosshair = fire->Crosshair();
    const engine::Camera* camera = engine::Camera::Main(world);
    if (!crosshair || !camera) return;

    // The tutorial holds the tank until a release.
    const Tutorial* tutorial = world.FindComponent<Tutorial>();
    const engine::SplineFollower* follower = mover->Object().GetComponent<engine::SplineFollower>();
    // While the tank is held, aim does not matter: press at the crosshair, lift on the next frame,
    // stay up for one, and repeat until the tutorial has passed or the tank moves.
    if (tutorial && tutorial->HasStoppedTank() && !fire->IsTutorialPassed() && follower &&
        !follower->follow) {
        if (fingerDown_)
            Release(world);
        else if (!justReleased)
            Press(world, {crosshair->Position().x, crosshair->Position().y});
        return;
    }

    if (!fingerDown_) {
        if (justReleased) return;  // one frame up, so the press is a new one
        if (casual && realTime < casual_.pressAgainAt) return;
        Press(world, {crosshair->Position().x, crosshair->Position().y});
        return;
    }

    Target target;
    // With nothing to aim at the finger stays down and still, since lifting it would fire.
    if (!ChooseTarget(world, *camera, target)) return;
    if (casual) {
        // A change of target costs a new reaction time, within a fifth of this person's own: 0.5 s
        // becomes 0.4 to 0.6 s.
        if (Key(*target.object) != casual_.target)
            Engage(*camera, target, realTime, person_.reaction * dice_.Uniform(0.8, 1.2));
        if (realTime < casual_.readyAt) return;  // not yet seen, or not yet acted on
        // It aims at where it believes the target is, moving as it believes.
        target.position += casual_.aimError;
        // target is this frame's copy, so neither the error nor the share builds up over frames. A
        // share of 0.5 leads a target moving at 10 as if it moved at 5.
        target.velocity *= casual_.lead;
    }
    // Solved again here, because the casual changes above have moved the point that ChooseTarget
    // checked.
    engine::Vec3 lead = target.position;
    const engine::SceneNode* muzzle = fire->Muzzle();
    for (int i = 0; i < 3; ++i)
        lead = target.position + target.velocity * (glm::distance(muzzle->Position(), lead) / shellSpeed_);
    float turn;
    engine::Vec2 screen;
    if (!TurnFor(lead, turn, screen)) return;

    // False until the tutorial has passed, so before that the bot fires no aimed shots.
    const bool loaded = world.GetClock().realTime > fire->CurrentTimeout() && fire->IsTutorialPassed();
    const float sensitivity = world.GetInput().sensitivity;
    if (casual) {
        // A person lets go when the crosshair looks on the target, not when the sums say so.
        const float h = static_cast<float>(engine::Screen::Height());
        // The remaining turn is converted to the pixels of drag it would take, so it can be
        // compared with the vertical offset: 0.1 at a sensitivity of 0.01 is 10 pixels.
        const float offX = std::abs(turn - turret->Turn().x) / sensitivity;
        const float offY = std::abs(screen.y - crosshair->Position().y);
        if (loaded && realTime >= casual_.nextShotAt && std::max(offX, offY) < kOnTarget * h) {
            Release(world);
            casual_.pressAgainAt = realTime + dice_.Uniform(kRepressMin, kRepressMax);
            casual_.nextShotAt = realTime + fire->FireTimeout() + dice_.Uniform(kShotGapMin, kShotGapMax);
            // The same target gets a new error and lead after each shot, so a miss is not repeated
            // exactly, with a shorter delay than for a newly seen one.
            Engage(*camera, target, realTime, dice_.Uniform(kRefocusMin, kRefocusMax));
            return;
        }
    } else if (loaded && ShotWouldHit(world, *camera, target)) {
        Release(world);
        return;
    }
    // Finger x follows the turn (the drag moves the turret 1/sensitivity pixels per unit);
    // finger y is the crosshair's wanted height less the offset taken at the press.
    const float offsetY = crosshair->Position().y - finger_.y;
    // Measured from the press, so rounding does not add up. Pressed at x 540 with turn 0.2, a
    // wanted turn of 0.5 at sensitivity 0.01 gives 540 + 30 = 570.
    engine::Vec2 next{grabFinger_.x + (turn - grabTurn_) / sensitivity, screen.y - offsetY};
    const engine::Vec2 step = next - finger_;
    const float maxDrag = casual ? person_.finger * static_cast<float>(engine::Screen::Height()) : kMaxDrag;
    // Shortens the step but keeps its direction: (300, 400) is 500 long and becomes (156, 208)
    // under a limit of 260.
    if (glm::length(step) > maxDrag) next = finger_ + step / glm::length(step) * maxDrag;
    const float w = static_cast<float>(engine::Screen::Width());
    const float h = static_cast<float>(engine::Screen::Height());
    next = {std::clamp(next.x, 1.0f, w - 1), std::clamp(next.y, 1.0f, h - 1)};
    // finger_ must match the position last sent, since the next step is measured from it.
    if (next != finger_) {
        world.GetInput().MovePointer(next);
        finger_ = next;
    }
}

}  // namespace Vellicor::bot
