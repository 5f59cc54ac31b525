#include "game/bot/RunnerBot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "game/runner/Collectable.h"
#include "game/runner/CollectableBase.h"
#include "game/runner/Gate.h"
#include "game/runner/PlayerController.h"

namespace Vellicor::bot {

namespace {

// What the finger does to the swerve control: one pixel of drag moves it about this far in a
// frame (drag magnitude 0.02 times the interpolation 10 x 1/60).
constexpr float kUnitsPerPixel = 0.02f * 10.0f / 60.0f;
constexpr float kMaxPixelsPerFrame = 140;
constexpr float kLookAhead = 26;  // metres along the runner's heading
constexpr float kPointerY = 420;
constexpr float kScreenMargin = 60;
constexpr float kLaneStep = 0.2f;

// A person's hand: it looks again every so often, not every frame, lands near its lane and taps
// at its own pace. Each seed is another person, drawn once from these ranges.
constexpr double kGlanceMin = 0.25, kGlanceMax = 0.5;         // real seconds between decisions
constexpr float kLaneErrorMin = 0.15f, kLaneErrorMax = 0.4f;  // deviation of where it ends up
constexpr float kFingerMin = 30, kFingerMax = 60;             // pixels per frame
constexpr double kTapSlowest = 2.6, kTapFastest = 1.4;        // its pace, times the tap interval
constexpr double kTapJitter = 0.15;                           // one tap's gap off its pace

class RunnerStrategy : public Strategy {
  public:
    explicit RunnerStrategy(const BotOptions& options)
        : options_(options),
          casual_(options.skill == Skill::Casual),
          dice_(options.seed * 2246822519ull + 7) {
        if (!casual_) return;
        glance_ = dice_.Uniform(kGlanceMin, kGlanceMax);
        laneError_ = static_cast<float>(dice_.Uniform(kLaneErrorMin, kLaneErrorMax));
        finger_ = static_cast<float>(dice_.Uniform(kFingerMin, kFingerMax));
        tapPace_ = dice_.Uniform(kTapFastest, kTapSlowest);
    }

    const char* Name() const override { return "runner"; }

    bool Applies(engine::World& world) override { return world.FindComponent<PlayerController>() != nullptr; }

    void Think(engine::World& world, double realTime) override {
        PlayerController* runner = world.FindComponent<PlayerController>();
        engine::Input& input = world.GetInput();
        if (!runner || !runner->isAlive || !runner->HasStarted()) {
            Release(input);
            return;
        }
        if (runner->IsTappingPhase()) {
            // The first tap comes one interval into the phase, like every other.
            if (!tapping_) {
                lastTap_ = realTime;
                tapGap_ = NextTapGap();
            }
            tapping_ = true;
            Tap(input, realTime);
            return;
        }
        if (!runner->CanMove()) return;  // climbing a ramp; keep the finger as it is
        Steer(world, *runner, input, realTime);
    }

  private:
    void Release(engine::Input& input) {
        if (held_) input.ReleasePointer();
        held_ = false;
    }

    void Tap(engine::Input& input, double realTime) {
        if (held_) {
            Release(input);
            return;
        }
        if (realTime - lastTap_ < tapGap_) return;
        lastTap_ = realTime;
        tapGap_ = NextTapGap();
        pointer_ = engine::Vec2(540, kPointerY);
        input.PressPointer(pointer_);
        held_ = true;
    }

    double NextTapGap() {
        if (!casual_) return options_.tapInterval;
        return options_.tapInterval * tapPace_ * dice_.Uniform(1 - kTapJitter, 1 + kTapJitter);
    }

    // Value of standing at lateral x, from what lies ahead.
    float Score(float x, float current, const std::vector<engine::Vec4>& items) const {
        float score = -0.05f * std::abs(x - current);
        for (const engine::Vec4& item : items) {
            // item: lateral, ahead, half width, value
            const float reach = item.z + 0.35f;
            if (std::abs(x - item.x) > reach) continue;
            score += item.w / (1.0f + item.y / 8.0f);
        }
        return score;
    }

    void Steer(engine::World& world, PlayerController& runner, engine::Input& input, double realTime) {
        engine::SceneNode& root = runner.Node();
        engine::SceneNode* model = runner.PlayerModel();
        engine::SceneNode* swerve = runner.SwerveControl();
        if (!model || !swerve) return;
        const float stage = static_cast<float>(runner.CurrentPowerStage() + 1);
        const float power = runner.PowerLevel();
        std::vector<engine::Vec4> items;
        const auto consider = [&](const engine::Vec3& world, float halfWidth, float value) {
            const engine::Vec3 local = root.InverseTransformPoint(world);
            if (local.z < 0.5f || local.z > kLookAhead) return;
            items.emplace_back(local.x, local.z, halfWidth, value);
        };
        for (Collectable* c : world.FindComponents<Collectable>()) {
            if (!c->Object().CompareTag("Collectable")) continue;
            const float loss = std::abs(c->powerModifier) * stage;
            // A loss that would end the run is worth any detour.
            const float value = c->isPositive ? 2.0f + std::abs(c->powerModifier)
                                              : -(6.0f + loss * 2.0f + (loss >= power ? 100.0f : 0.0f));
            consider(c->Node().Position(), 0.75f, value);
        }
        for (Gate* g : world.FindComponents<Gate>()) {
            if (!g->isActive) continue;
            const float value = static_cast<float>(g->gatePower) * 4.0f +
                                (power + static_cast<float>(g->gatePower) <= 0 ? -200.0f : 0.0f);
            consider(g->Node().Position(), 1.5f, value);
        }
        for (engine::SceneObject* area : world.FindAllWithTag("Carpet")) {
            const CollectableBase* carpet = area->GetComponentInParent<CollectableBase>(true);
            const auto* box = area->GetComponent<engine::BoxCollider>();
            if (!carpet || !box) continue;
            // A carpet pays for as long as the runner is on it: weigh it by its length ahead.
            const float half = box->Size().x * area->Node().LossyScale().x / 2;
            consider(area->Node().Position(), std::max(half - 0.3f, 0.1f), carpet->powerModifier * 6.0f);
        }
        const float current = swerve->LocalPosition().x;
        const float left = runner.LeftLimit() + 0.15f;
        const float right = runner.RightLimit() - 0.15f;
        float best = std::clamp(current, left, right);
        float bestScore = Score(best, current, items);
        for (float x = left; x <= right + 1e-4f; x += kLaneStep) {
            const float s = Score(x, current, items);
            if (s > bestScore + 1e-4f) {
                bestScore = s;
                best = x;
            }
        }
        if (casual_) {
            // Between glances it keeps going for the lane it chose last, a little off.
            if (realTime >= nextGlance_) {
                nextGlance_ = realTime + glance_ * dice_.Uniform(0.7, 1.3);
                aim_ = std::clamp(best + laneError_ * static_cast<float>(dice_.Gaussian()), left, right);
            }
            best = aim_;
        }
        const float most = casual_ ? finger_ : kMaxPixelsPerFrame;
        const float pixels = std::clamp((best - current) / kUnitsPerPixel, -most, most);
        if (!held_) {
            pointer_ = engine::Vec2(540, kPointerY);
            input.PressPointer(pointer_);
            held_ = true;
            return;  // the first frame of a press moves nothing
        }
        const float next = pointer_.x + pixels;
        if (next < kScreenMargin || next > 1080 - kScreenMargin) {
            // Out of room on the glass: lift and put the finger down again in the middle.
            Release(input);
            return;
        }
        pointer_.x = next;
        input.MovePointer(pointer_);
    }

    BotOptions options_;
    bool casual_;
    Dice dice_;
    double nextGlance_ = -1;
    // The person: seconds between glances, lane error, finger speed, tap pace.
    double glance_ = 0.35;
    float laneError_ = 0.3f;
    float finger_ = 45;
    double tapPace_ = 2;
    float aim_ = 0;
    double tapGap_ = 0;
    engine::Vec2 pointer_{540, kPointerY};
    bool held_ = false;
    double lastTap_ = 0;
    bool tapping_ = false;
};

}  // namespace

std::unique_ptr<Strategy> MakeRunnerStrategy(const BotOptions& options) {
    return std::make_unique<RunnerStrategy>(options);
}

}  // namespace Vellicor::bot
