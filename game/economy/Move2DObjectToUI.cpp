#include "game/economy/Move2DObjectToUI.h"

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/services/Random.h"

namespace Vellicor {

void Move2DObjectToUI::Fields(engine::FieldVisitor& v) {
    v("_burstSpeedMin", _burstSpeedMin);
    v("_burstSpeedMax", _burstSpeedMax);
    v("_moveSpeedMin", _moveSpeedMin);
    v("_moveSpeedMax", _moveSpeedMax);
}

void Move2DObjectToUI::SetTarget(const engine::Vec3& target, bool canBurst, std::function<void()> callback) {
    _target = target;
    _callback = std::move(callback);
    Object().SetActive(true);
    Animate(canBurst);
}

void Move2DObjectToUI::Animate(bool canBurst) {
    engine::SceneNode& node = Node();
    engine::TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    // A coin reused from the pool must not keep flying its previous path.
    tweens.Kill(_flight);

    node.SetLocalScale(engine::Vec3(1));
    node.SetLocalEulerAngles(engine::Vec3(0, 0, static_cast<float>(engine::Random::Range(0, 360))));
    const engine::Vec3 p = node.LocalPosition();
    // Drawn one by one: argument order is unspecified, and a seeded run depends on x before y.
    const float burstX = engine::Random::Range(p.x - 200, p.x + 200);
    const float burstY = engine::Random::Range(p.y - 200, p.y + 200);
    const engine::Vec3 burst(burstX, burstY, 0);

    const engine::Handle live = Object().GetHandle();
    engine::SceneNode* n = &node;
    auto get = [n] { return n->LocalPosition(); };
    auto set = [n](const engine::Vec3& v) { n->SetLocalPosition(v); };

    engine::TweenSequence sequence = tweens.Sequence();
    sequence.SetTarget(n, live);
    if (canBurst)
        sequence.Append(
            tweens.To(n, live, get, set, burst, engine::Random::Range(_burstSpeedMin, _burstSpeedMax))
                .SetEase(engine::Ease::OutBack));
    sequence.Append(tweens.To(n, live, get, set, _target, engine::Random::Range(_moveSpeedMin, _moveSpeedMax))
                        .SetEase(engine::Ease::Linear));
    sequence.OnComplete([self = engine::Ref<Move2DObjectToUI>(this)] {
        if (self) self->Arrive();
    });
    _flight = sequence.Id();
}

void Move2DObjectToUI::Arrive() {
    _flight = {};
    // The callback may hand the coin back to the pool, which can give it a new flight.
    std::function<void()> callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback();
}

}  // namespace Vellicor
