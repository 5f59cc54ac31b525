#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace engine {
class TextLabel;
}

namespace Vellicor {

// The coin wallet: owned coins (persisted as decimal text), this level's earnings, the counter
// label, and the flying coins that pay rewards on arrival.
class CurrencyManager : public engine::Behaviour {
    ENGINE_COMPONENT(CurrencyManager, "Vellicor::CurrencyManager")
  public:
    CurrencyManager();

    void Fields(engine::FieldVisitor& v) override;
    void Awake() override;

    // value may be negative; with addToLevelEarnings it then lowers both totals.
    void UpdateCurrency(int64_t value, bool addToLevelEarnings, bool isInit);
    void SpawnCoins2D(const engine::Vec3& spawnPosition, int64_t value);
    void SpawnCoins3D(const engine::Vec3& spawnPosition, int64_t value);

    void AddTestCoins(int value);
    void Spawn2DTestCoins();
    void Spawn3DTestCoins();

    // Assigning this directly neither stores the balance nor refreshes the label; UpdateCurrency
    // does both.
    int64_t currencyOwned = 0;
    int64_t currencyEarnedThisLevel = 0;
    int multiplier = 1;

  private:
    void LoadWallet();
    // A stored wallet below 0 (as text or integer): kept under a backup key, the default used.
    void RefuseNegative(const std::string& who, const std::string& shown);
    template <class Mover>
    void FlyCoins(const engine::Asset<engine::Template>& tmpl, const char* field, int maxCount, int64_t value,
                  const engine::Vec3& spawnPosition, engine::SceneNode* parent, const engine::Vec3& target);
    void ArriveCoin(engine::SceneObject* coin, int64_t share, int64_t remainder);
    void ResetHaptic() { _canPlayHaptic = true; }
    void PunchIcon();

    std::string KEY_CURRENCY_OWNED = "CoinsOwned";
    int64_t _defaultValue = 0;
    engine::Ref<engine::TextLabel> _currencyText;
    engine::Ref<engine::SceneNode> _currencyIcon;
    engine::Ref<engine::SceneNode> _currencyTarget;
    engine::Asset<engine::Template> _currency2DTemplate;
    int _max2DObjectCount = 20;
    engine::Ref<engine::SceneNode> _2DObjectParent;
    engine::Asset<engine::Template> _currency3DTemplate;
    int _max3DObjectCount = 20;
    // False from a played pulse until ResetHaptic runs.
    bool _canPlayHaptic = true;
};

}  // namespace Vellicor
