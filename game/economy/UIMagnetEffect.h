#pragma once

#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace Vellicor {

class CurrencyManager;

// Bursts icons out of a point on the interface and pulls them one by one to a target element;
// on request each arriving icon credits its share of a coin amount to the wallet.
class UIMagnetEffect : public engine::Behaviour {
    ENGINE_COMPONENT(UIMagnetEffect, "Vellicor::UIMagnetEffect")
  public:
    UIMagnetEffect();

    void Fields(engine::FieldVisitor& v) override;

    // spawnPos is a local position under _objectParent; objectId is the icon template. With
    // isCoin and a live manager the burst credits quantityToSpawn coins in all.
    void SpawnObjects(int64_t quantityToSpawn, const engine::Vec3& spawnPos,
                      const engine::Asset<engine::Template>& objectId, bool isCoin, CurrencyManager* manager);
    void ResetHaptic() { _canPlayHaptic = true; }

  private:
    void PlayArrivalHaptic();

    engine::Ref<engine::SceneNode> _objectParent;
    engine::Ref<engine::SceneNode> _objectTarget;
    int _maxObjectCount = 20;
    bool _canPlayHaptic = true;
};

}  // namespace Vellicor
