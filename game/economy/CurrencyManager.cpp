/*
 * Keeps the coin balance, saves it under the wallet key as text, and pays rewards through coins
 * that fly to the counter. Awake loads the balance, and later changes here go through
 * UpdateCurrency, which saves the total and redraws the label. SpawnCoins2D and SpawnCoins3D share
 * FlyCoins, which splits a reward over pooled coins. Nothing is credited at the spawn: each coin's
 * landing callback calls ArriveCoin, which pays that coin's part.
 */
#include "game/economy/CurrencyManager.h"

#include <charconv>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Haptics.h"
#include "engine/store/KeyValueStore.h"
#include "engine/tween/Tween.h"
#include "game/common/GameSounds.h"
#include "game/economy/CurrencyFormat.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/Move3DObjectToUI.h"
#include "game/economy/RewardSplit.h"

namespace Vellicor {

namespace {

// Both failures start the wallet from the default; they are told apart only for the log message.
enum class WalletText { Number, OutOfRange, NotANumber };

// The whole text must be a decimal 64-bit integer: "12abc", "" and out-of-range values are not.
WalletText ParseWallet(const std::string& text, int64_t& out) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // "+25" is read as 25, while a lone "+" leaves an empty range and is refused below.
    if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Tested before the range error because from_chars moves ptr past all the digits even on
    // overflow: twenty nines give OutOfRange, but twenty nines followed by "x" give NotANumber.
    if (begin == end || ptr != end) return WalletText::NotANumber;
    if (ec == std::errc::result_out_of_range) return WalletText::OutOfRange;
    if (ec != std::errc()) return WalletText::NotANumber;
    out = value;
    return WalletText::Number;
}

// Spawns without rotation (the identity quaternion). The result can be null, which FlyCoins checks
// for.
engine::SceneObject* SpawnFromPool(engine::World& world, const engine::Asset<engine::Template>& tmpl,
                                   const engine::Vec3& position, engine::SceneNode* parent) {
    return engine::ObjectPool::Of(world).Spawn(tmpl.get(), position, engine::Quat(1, 0, 0, 0), parent);
}

}  // namespace

CurrencyManager::CurrencyManager() {
    // ArriveCoin schedules this one by its string, so the name here and the one passed to Invoke
    // must stay the same.
    RegisterInvokable("ResetHaptic", [this] { ResetHaptic(); });
    RegisterInvokable("Spawn2DTestCoins", [this] { Spawn2DTestCoins(); });
    RegisterInvokable("Spawn3DTestCoins", [this] { Spawn3DTestCoins(); });
    RegisterInvokable("AddTestCoins", [this](int value) { AddTestCoins(value); });
}

void CurrencyManager::Fields(engine::FieldVisitor& v) {
    // The storage key is itself a field, so a different value in the scene data makes the manager
    // read and write a different wallet entry.
    v("KEY_CURRENCY_OWNED", KEY_CURRENCY_OWNED);
    v("_defaultValue", _defaultValue);
    v("_currencyText", _currencyText);
    v("_currencyIcon", _currencyIcon);
    v("_currencyTarget", _currencyTarget);
    v("_currency2DTemplate", _currency2DTemplate);
    v("_max2DObjectCount", _max2DObjectCount);
    v("_2DObjectParent", _2DObjectParent);
    v("_currency3DTemplate", _currency3DTemplate);
    v("_max3DObjectCount", _max3DObjectCount);
}

// Loaded on waking so the wallet is ready before any level component starts.
void CurrencyManager::Awake() {
    LoadWallet();
    // Adding 0 leaves the balance alone but writes it back as text and fills the label. This is
    // what converts an integer entry and creates a missing one. It must follow LoadWallet, or the
    // write would replace the stored wallet before it is read.
    UpdateCurrency(0, false, false);
}

void CurrencyManager::LoadWallet() {
    engine::KeyValueStore& store = engine::KeyValueStore::Current();
    // Set first so that every path that returns without accepting a stored value leaves the
    // default in place.
    currencyOwned = _defaultValue;
    const std::string who = "CurrencyManager: \"" + engine::Log::Printable(KEY_CURRENCY_OWNED, 100) +
                            "\" in " + store.Source() + " holds ";
    switch (store.KindOf(KEY_CURRENCY_OWNED)) {
        case engine::KeyValueStore::Kind::Missing:
            return;
        case engine::KeyValueStore::Kind::Integer: {
            // An integer under the wallet key is still a whole number of coins: keep it, unless
            // it is below 0, which no wallet holds.
            const int64_t stored = store.GetInt64(KEY_CURRENCY_OWNED, _defaultValue);
            if (stored < 0) return RefuseNegative(who, "the integer " + std::to_string(stored));
            currencyOwned = stored;
            engine::Log::Warning(who + "an integer, not text; reading it as " +
                                 std::to_string(currencyOwned) + " coins and storing it as text");
            return;
        }
        case engine::KeyValueStore::Kind::Text:
            break;
        case engine::KeyValueStore::Kind::Unusable: {
            // Kept as it is before the wallet writes its own value over it.
            const std::string what = store.Describe(KEY_CURRENCY_OWNED);
            const std::string backup = store.KeepUnusable(KEY_CURRENCY_OWNED);
            engine::Log::Error(who + what + ", which is no number of coins; starting from " +
                               std::to_string(_defaultValue) + " coins" +
                               (backup.empty() ? " (no copy of it could be kept)"
                                               : " and keeping the value under \"" + backup + "\""));
            return;
        }
    }
    const std::string text = store.GetString(KEY_CURRENCY_OWNED);
    int64_t parsed = 0;
    const WalletText read = ParseWallet(text, parsed);
    if (read == WalletText::Number) {
        // Refused as the integer is: the text form must not let a negative wallet in.
        if (parsed < 0) {
            std::string shown = "\"";  // by appending: g++ 12 misreports chains of + here
            shown.append(engine::Log::Printable(text, 60)).append("\"");
            return RefuseNegative(who, shown);
        }
        currencyOwned = parsed;
        return;
    }
    const std::string backup = store.KeepUnusable(KEY_CURRENCY_OWNED);
    engine::Log::Error(
        who + "\"" + engine::Log::Printable(text, 60) + "\", which is " +
        (read == WalletText::OutOfRange ? "a whole number past the 64-bit range" : "not a whole number") +
        "; starting from " + std::to_string(_defaultValue) + " coins and keeping the " +
        (backup.empty() ? "text nowhere (no copy could be made)"
                        : "unreadable text under \"" + backup + "\""));
}

// Shared by the integer and text forms. It only copies the entry aside and logs; the balance stays
// at the default because LoadWallet calls this before assigning the stored value.
void CurrencyManager::RefuseNegative(const std::string& who, const std::string& shown) {
    engine::KeyValueStore& store = engine::KeyValueStore::Current();
    const std::string backup = store.KeepUnusable(KEY_CURRENCY_OWNED);
    std::string line = who;
    line.append(shown).append(", which is below 0 and so no number of coins; starting from ");
    line.append(std::to_string(_defaultValue)).append(" coins");
    if (backup.empty())
        line.append(" (no copy of it could be kept)");
    else
        line.append(" and keeping the value under \"").append(backup).append("\"");
    engine::Log::Error(line);
}

void CurrencyManager::UpdateCurrency(int64_t value, bool addToLevelEarnings, bool /*isInit*/) {
    // A plain signed addition that overflowed would be undefined behaviour, so both totals use the
    // saturating form.
    currencyOwned = engine::SaturatingAdd(currencyOwned, value);
    // The exact integer is stored, while the label shows a shortened one: 1234567 is saved in full
    // and displayed as 1.23M. Saving on each call means a coin is recorded as soon as it lands.
    engine::KeyValueStore::Current().SetString(KEY_CURRENCY_OWNED, std::to_string(currencyOwned));
    // Only gains punch the icon, so the zero update from Awake does not animate.
    if (value > 0) PunchIcon();
    if (addToLevelEarnings) currencyEarnedThisLevel = engine::SaturatingAdd(currencyEarnedThisLevel, value);
    if (engine::TextLabel* label = _currencyText.Get())
        label->SetText(CurrencyFormat::FormatNumber(static_cast<double>(currencyOwned)));
}

// Out to 1.1 and back; a later punch starts alongside rather than cancelling this one.
void CurrencyManager::PunchIcon() {
    engine::SceneNode* icon = _currencyIcon.Get();
    if (!icon) return;
    engine::TweenManager& tweens = engine::TweenManager::Of(GetWorld());
    const engine::Handle live = icon->Object().GetHandle();
    // The lambdas are captured by value because the completion handler runs after this function
    // has returned. The tween manager can be captured by reference, since it is not a local
    // object.
    auto get = [icon] { return icon->LocalScale(); };
    auto set = [icon](const engine::Vec3& s) { icon->SetLocalScale(s); };
    tweens.To(icon, live, get, set, engine::Vec3(1.1f), 0.1f)
        .SetEase(engine::Ease::Linear)
        .OnComplete([&tweens, icon, live, get, set] {
            // Returns to a fixed 1.0 rather than to the scale found at the start, so overlapping
            // punches do not leave the icon enlarged.
            tweens.To(icon, live, get, set, engine::Vec3(1.0f), 0.1f).SetEase(engine::Ease::Linear);
        });
}

void CurrencyManager::SpawnCoins2D(const engine::Vec3& spawnPosition, int64_t value) {
    const engine::Vec3 target = _currencyTarget ? _currencyTarget->LocalPosition() : engine::Vec3(0);
    // Local positions are used at both ends: the coin is placed in its parent's space and the
    // target is the counter's local position. Without a counter the coins head for the origin.
    FlyCoins<Move2DObjectToUI>(_currency2DTemplate, "_currency2DTemplate", _max2DObjectCount, value,
                               spawnPosition, _2DObjectParent.Get(), target);
}

void CurrencyManager::SpawnCoins3D(const engine::Vec3& spawnPosition, int64_t value) {
    // The counter sits on an overlay interface, so its world position is a screen point.
    const engine::Vec3 target = _currencyTarget ? _currencyTarget->Position() : engine::Vec3(0);
    // The null parent also tells FlyCoins to play the burst at the spawn position and to leave the
    // coin's local position alone.
    FlyCoins<Move3DObjectToUI>(_currency3DTemplate, "_currency3DTemplate", _max3DObjectCount, value,
                               spawnPosition, nullptr, target);
}

// Mover is the flight component expected on the coin template; it has to offer SetTarget and
// kTypeName. The field argument serves only the log message.
template <class Mover>
void CurrencyManager::FlyCoins(const engine::Asset<engine::Template>& tmpl, const char* field, int maxCount,
                               int64_t value, const engine::Vec3& spawnPosition, engine::SceneNode* parent,
                               const engine::Vec3& target) {
    // The last coin also brings the remainder.
    const RewardSplit split = SplitReward(value, maxCount);
    // Leaves before the sound, so a reward that splits into no coins is silent.
    if (split.count < 1) return;
    // World coins burst where the wreck is; interface coins (the win bonus) on the screen.
    if (parent)
        GameSounds::Play(Cue::CoinBurst);
    else
        GameSounds::PlayAt(Cue::CoinBurst, spawnPosition);
    if (!tmpl) {
        engine::Log::Warning(std::string("CurrencyManager: no ") + field + "; " + std::to_string(value) +
                             " coins not paid");
        return;
    }
    // Cleared by any coin lacking the mover, so the warning appears once per burst instead of once
    // per coin.
    bool flies = true;
    for (int64_t i = 0; i < split.count; ++i) {
        engine::SceneObject* coin = SpawnFromPool(GetWorld(), tmpl, spawnPosition, parent);
        if (!coin) continue;
        // Interface coins start at the spawn point in their parent's space.
        if (parent) coin->Node().SetLocalPosition(spawnPosition);
        Mover* mover = coin->GetComponent<Mover>();
        if (!mover) {
            flies = false;
            continue;
        }
        // With 3 coins, a share of 33 and a remainder of 1, the landings pay 33, 33 and 34, which
        // adds up to 100.
        const int64_t remainder = i == split.count - 1 ? split.remainder : 0;
        // The callback runs later, when the manager or the coin may be gone, so it holds Refs
        // instead of raw pointers and copies the amounts out of the local split. If the manager is
        // gone, nothing is credited.
        mover->SetTarget(target, true,
                         [self = engine::Ref<CurrencyManager>(this),
                          c = engine::Ref<engine::SceneObject>(coin), share = split.share, remainder] {
                             if (self) self->ArriveCoin(c.Get(), share, remainder);
                         });
    }
    // Such coins stay where they burst out and their share is never paid.
    if (!flies)
        engine::Log::Warning("CurrencyManager: coin template \"" + tmpl->Path() + "\" has no " +
                             Mover::kTypeName + "; its coins never fly and " + std::to_string(value) +
                             " coins are not credited");
}

// Payment comes first and does not depend on the coin: a null coin only skips the return to the
// pool.
void CurrencyManager::ArriveCoin(engine::SceneObject* coin, int64_t share, int64_t remainder) {
    UpdateCurrency(share, true, false);
    // Skipping a zero remainder spares a second save and icon punch.
    if (remainder != 0) UpdateCurrency(remainder, true, false);
    GameSounds::CoinTick();
    if (coin) engine::ObjectPool::Of(GetWorld()).Despawn(*coin);
    // Limits haptics when coins land close together: the flag stays down until the delayed
    // ResetHaptic call, and coins landing meanwhile are still credited and still tick.
    if (_canPlayHaptic) {
        _canPlayHaptic = false;
        engine::Haptics::Play(engine::HapticType::LightImpact);
        Invoke("ResetHaptic", 0.05);
    }
}

// Credits at once, with no coin flight, and counts towards the level's earnings.
void CurrencyManager::AddTestCoins(int value) {
    UpdateCurrency(value, true, false);
}

// Takes the same route as a real reward, so the 250 is credited only as the coins land.
void CurrencyManager::Spawn2DTestCoins() {
    SpawnCoins2D(engine::Vec3(1, 5, 50), 250);
}

void CurrencyManager::Spawn3DTestCoins() {
    SpawnCoins3D(engine::Vec3(1, 5, 50), 250);
}

}  // namespace Vellicor
