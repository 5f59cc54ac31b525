/*
 * Throws pooled icons out around a point, flies them to a target and credits coins as they land.
 * SpawnObjects splits the quantity and gives each icon a sequence of burst and flight, whose
 * completion returns the icon to the pool and pays its share. Whatever no icon carries, meaning
 * the remainder and the shares of icons that failed to spawn, is paid before SpawnObjects returns.
 * Without a wallet the icons fly but nothing is credited.
 */
#include "game/economy/UIMagnetEffect.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/services/Haptics.h"
#include "engine/services/Random.h"
#include "engine/tween/Shortcuts.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/RewardSplit.h"

namespace Vellicor {

namespace {

// Applied to each axis on its own, so the icons burst into a square 400 wide, not a circle.
constexpr float kBurstRadius = 200;
constexpr float kMinDuration = 0.3f;
constexpr float kMaxDuration = 0.6f;

}  // namespace

UIMagnetEffect::UIMagnetEffect() {
    RegisterInvokable("ResetHaptic", [this] { ResetHaptic(); });
}

void UIMagnetEffect::Fields(engine::FieldVisitor& v) {
    v("_objectParent", _objectParent);
    v("_objectTarget", _objectTarget);
    v("_maxObjectCount", _maxObjectCount);
    // If this starts as false, arrivals stay silent until ResetHaptic is invoked, since
    // PlayArrivalHaptic schedules the reset only after a pulse.
    v("_canPlayHaptic", _canPlayHaptic);
}

void UIMagnetEffect::SpawnObjects(int64_t quantityToSpawn, const engine::Vec3& spawnPos,
                                  const engine::Asset<engine::Template>& objectId, bool isCoin,
                                  CurrencyManager* manager) {
    // The remainder is credited when the burst is spawned.
    const RewardSplit split = SplitReward(quantityToSpawn, _maxObjectCount);
    if (split.count < 1) return;
    // Empty when the burst is not coins or no manager was given. Each payment below tests it, so
    // other icons take the same path unpaid.
    const engine::Ref<CurrencyManager> wallet(isCoin ? manager : nullptr);
    const std::string who = MessagePrefix();
    if (_maxObjectCount < 1)
        engine::Log::Warning(who + "_maxObjectCount is " + std::to_string(_maxObjectCount) +
                             "; using one icon for the whole burst");

    engine::SceneNode* target = _objectTarget.Get();
    if (!objectId || !target) {
        // Without icons, or nowhere to send them, the coins are still paid.
        engine::Log::Warning(who + (objectId ? "no _objectTarget" : "no icon template") + "; nothing flies" +
                             (wallet ? " and the coins are credited at once" : ""));
        // No share has been handed to an icon yet, so the whole quantity is paid, remainder
        // included.
        if (wallet) wallet->UpdateCurrency(quantityToSpawn, true, false);
        return;
    }

    engine::World& world = GetWorld();
    engine::ObjectPool& pool = engine::ObjectPool::Of(world);
    engine::TweenManager& tweens = engine::TweenManager::Of(world);
    const engine::Vec3 origin = Node().Position();
    // Read once for the whole burst, so icons do not follow a target that moves later. It is used
    // as a local position under _objectParent.
    const engine::Vec3 targetPosition = target->LocalPosition();
    int64_t unpaid = 0;  // shares of icons the template could not build

    for (int64_t i = 0; i < split.count; ++i) {
        engine::SceneObject* icon =
            pool.Spawn(objectId.get(), origin, engine::Quat(1, 0, 0, 0), _objectParent.Get());
        if (!icon) {
            // Collected and paid once after the loop. If 2 of 20 icons with a share of 12 fail,
            // this reaches 24.
            unpaid += split.share;
            continue;
        }
        engine::SceneNode& node = icon->Node();
        // Replaces the provisional spawn position. Scale and rotation are set as well, because a
        // pooled icon may still have those of an earlier use.
        node.SetLocalPosition(spawnPos);
        node.SetLocalScale(engine::Vec3(1));
        node.SetLocalEulerAngles(engine::Vec3(0, 0, static_cast<float>(engine::Random::Range(0, 360))));

        // Drawn one by one: the order of the draws is part of a seeded run.
        const engine::Vec3 from = node.LocalPosition();
        const float burstX = engine::Random::Range(from.x - kBurstRadius, from.x + kBurstRadius);
        const float burstY = engine::Random::Range(from.y - kBurstRadius, from.y + kBurstRadius);
        const float burstDuration = engine::Random::Range(kMinDuration, kMaxDuration);
        const float flightDuration = engine::Random::Range(kMinDuration, kMaxDuration);

        engine::TweenSequence sequence = tweens.Sequence();
        sequence.Append(engine::TweenLocalMove(node, engine::Vec3(burstX, burstY, 0), burstDuration)
                            .SetEase(engine::Ease::OutBack));
        sequence.Append(
            engine::TweenLocalMove(node, targetPosition, flightDuration).SetEase(engine::Ease::Linear));
        sequence.SetTarget(&node, icon->GetHandle());
        // Each Ref is tested on its own: if this component has gone, the icon is still returned
        // and the share still paid, and only the haptic is skipped.
        sequence.OnComplete([self = engine::Ref<UIMagnetEffect>(this),
                             iconRef = engine::Ref<engine::SceneObject>(icon), share = split.share, wallet] {
            if (self) self->PlayArrivalHaptic();
            if (engine::SceneObject* o = iconRef.Get()) engine::ObjectPool::Of(o->GetWorld()).Despawn(*o);
            if (wallet) wallet->UpdateCurrency(share, true, false);
        });
    }

    if (unpaid > 0)
        engine::Log::Warning(who + "icon template \"" + objectId->Path() + "\" built nothing" +
                             (wallet ? "; its icons' coins are credited at once" : ""));
    // Together with the shares in flight this makes up the full quantity. For 250 over 20 with 2
    // failed icons, 10 + 24 = 34 is paid now and 18 * 12 = 216 on arrival.
    const int64_t atOnce = split.remainder + unpaid;
    if (wallet && atOnce != 0) wallet->UpdateCurrency(atOnce, true, false);
}

// Lets one pulse through and ignores further arrivals until the delayed reset, so a cluster of
// landing icons does not trigger one pulse each.
void UIMagnetEffect::PlayArrivalHaptic() {
    if (!_canPlayHaptic) return;
    engine::Haptics::Play(engine::HapticType::LightImpact);
    _canPlayHaptic = false;
    Invoke("ResetHaptic", 0.05);
}

}  // namespace Vellicor
