/*
 * Checks the coin wallet from loading to payout: how a stored amount is read, refused or backed
 * up, how changes are saved and shown, and how rewards are split over flying coins that pay on
 * arrival. Tests fill the current key-value store first, then call MakeWallet, which builds a
 * scene from JSON and so makes the wallet load. After that they change the wallet or spawn coins,
 * and either land the coins by hand or step the world's clock. The store, the log, the haptics
 * record and the coin pool are where the results are read back. The last tests drive single coins
 * without a wallet.
 */
#include "game/economy/CurrencyManager.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/ObjectPool.h"
#include "game/economy/CurrencyFormat.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/Move3DObjectToUI.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using engine::Vec3;
using nlohmann::json;

// A content folder of coin templates, written once per run and removed at exit.
const std::filesystem::path& CoinContent() {
    // The initialiser runs on the first call only, so all tests of a run share one folder. The
    // process ID in its name keeps runs in parallel processes apart.
    static const std::filesystem::path root = [] {
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vellicor-economy-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir / "Templates");
        auto write = [&](const char* name, const json& j) {
            std::ofstream(dir / "Templates" / name) << j.dump(2);
        };
        // In these nested braces a list of string-keyed pairs becomes a JSON object and other
        // lists become arrays; the extra pair of braces around the type makes components an array
        // with one object in it.
        write("Coin2D.json",
              {{"root", {{"name", "Coin2D"}, {"components", {{{"type", "Vellicor::Move2DObjectToUI"}}}}}}});
        write("Coin3D.json",
              {{"root", {{"name", "Coin3D"}, {"components", {{{"type", "Vellicor::Move3DObjectToUI"}}}}}}});
        // This coin has no component to fly it, for the test of coins that can never arrive.
        write("PlainCoin.json", {{"root", {{"name", "PlainCoin"}}}});
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(CoinContent(), ec);
        });
        return dir;
    }();
    return root;
}

// The shared world, loading the coin templates.
class CoinWorld : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        UseContent(CoinContent());
    }
};

// A wallet with its counter, icon, coin target (a screen point for world coins) and coin parent.
json WalletScene(const json& extraFields = json::object()) {
    // Each ref names the id of an object among the children below, so an id and its ref must be
    // changed together.
    json fields = {{"_currencyText", {{"ref", "counter"}, {"component", "TextLabel"}}},
                   {"_currencyIcon", {{"ref", "icon"}}},
                   {"_currencyTarget", {{"ref", "target"}}},
                   {"_currency2DTemplate", {{"asset", "Templates/Coin2D"}}},
                   {"_2DObjectParent", {{"ref", "coins"}}},
                   {"_currency3DTemplate", {{"asset", "Templates/Coin3D"}}}};
    // Extra fields are added, or replace a default of the same name: passing _currency2DTemplate
    // swaps the coin template and leaves the other fields alone.
    fields.update(extraFields);
    return {{"name", "Scene"},
            {"children",
             {{{"name", "Main Camera"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
              {{"id", "counter"}, {"name", "Counter"}, {"components", {{{"type", "TextLabel"}}}}},
              {{"id", "icon"}, {"name", "Icon"}},
              {{"id", "target"}, {"name", "Target"}, {"node", {{"position", {540, 1700, 0}}}}},
              {{"id", "coins"}, {"name", "Coins"}},
              {{"id", "wallet"},
               {"name", "Wallet"},
               {"components", {{{"type", "Vellicor::CurrencyManager"}, {"fields", fields}}}}}}}};
}

class CurrencyManagerTest : public CoinWorld {
  protected:
    // The wallet reads the store while the scene is built, so a test must store its starting
    // amount before this call. A failed build throws, which ends the test before it can use a null
    // wallet.
    CurrencyManager& MakeWallet(const json& extraFields = json::object()) {
        scene = Build(WalletScene(extraFields));
        wallet = scene ? scene->GetComponentInChildren<CurrencyManager>() : nullptr;
        if (!wallet) throw std::runtime_error("wallet scene did not build");
        return *wallet;
    }
    // Needs a scene from MakeWallet and a name that exists in it, since both pointers are followed
    // unchecked.
    engine::SceneObject& Part(const char* name) { return *Child(*scene, name); }
    // The fallback text tells a missing key from a stored text, which a plain empty default could
    // not.
    std::string Stored() const {
        return engine::KeyValueStore::Current().GetString("CoinsOwned", "<absent>");
    }
    std::string Counter() { return Part("Counter").GetComponent<engine::TextLabel>()->Text(); }
    // Counts active children only, so coins that have been switched off do not show up. The list
    // is a snapshot, which lets a test land coins while it walks over them.
    std::vector<engine::SceneObject*> FlyingCoins2D() {
        std::vector<engine::SceneObject*> out;
        for (engine::SceneNode* n : Part("Coins").Node().Children())
            if (n->Object().ActiveSelf()) out.push_back(&n->Object());
        return out;
    }
    // Ends a coin's flight at once, as if it had just reached the counter.
    void Land(engine::SceneObject& coin) { engine::TweenManager::Of(world).KillTarget(&coin.Node(), true); }
    int Spawned(const char* templatePath) {
        return engine::ObjectPool::Of(world).SpawnedCount(
            engine::Resources::Load<engine::Template>(templatePath).get());
    }

    // Both stay null until MakeWallet sets them, and they point into the world.
    engine::SceneObject* scene = nullptr;
    CurrencyManager* wallet = nullptr;
};

// ---- loading the stored wallet ----

struct LoadCase {
    const char* name;
    // At most one of the two stored values is set in a case; with neither, the key is absent, as
    // on a first start.
    std::optional<std::string> storedText;
    std::optional<int> storedInt;
    int64_t defaultValue;
    int64_t expected;
    std::optional<std::string> backup;  // kept unreadable text
    const char* logFragment;            // the one line the load writes, or null
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class WalletLoadTest : public CurrencyManagerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WalletLoadTest, LoadsSavesAndShowsTheWallet) {
    const LoadCase& c = GetParam();
    auto& store = engine::KeyValueStore::Current();
    if (c.storedText) store.SetString("CoinsOwned", *c.storedText);
    if (c.storedInt) store.SetInt("CoinsOwned", *c.storedInt);

    // Nothing is stepped after this, so loading, saving back and filling the counter must all be
    // done by the time the scene is built.
    CurrencyManager& w = MakeWallet({{"_defaultValue", c.defaultValue}});

    EXPECT_EQ(w.currencyOwned, c.expected);
    EXPECT_EQ(Stored(), std::to_string(c.expected));  // saved back as text at once
    EXPECT_EQ(Counter(), CurrencyFormat::FormatNumber(static_cast<double>(c.expected)));
    EXPECT_EQ(w.currencyEarnedThisLevel, 0);
    // Three outcomes: refused text is backed up as text, a refused negative integer as an integer,
    // and a usable or absent value leaves no backup key. An integer such as 500 is accepted, so it
    // is logged but not backed up.
    if (c.backup)
        EXPECT_EQ(store.GetString("CoinsOwned.unreadable", "<absent>"), *c.backup);
    else if (c.storedInt && *c.storedInt < 0)  // a refused integer is kept as the integer it was
        EXPECT_EQ(store.GetInt("CoinsOwned.unreadable", 0), *c.storedInt);
    else
        EXPECT_FALSE(store.HasKey("CoinsOwned.unreadable"));
    if (c.logFragment) {
        // The first count proves that the wallet wrote a single line, the second that this line is
        // the expected one.
        EXPECT_EQ(CountLogLines("CurrencyManager:"), 1u) << LogText();
        EXPECT_EQ(CountLogLines(c.logFragment), 1u) << LogText();
    } else {
        EXPECT_EQ(CountLogLines("CoinsOwned"), 0u) << LogText();
    }
}

// Refused values fall back to the default: "12abc" with default 7 gives 7, not the 12 it begins
// with. "Largest" is exactly 2^63 - 1 and must load, while the twenty nines of "OutOfRange" exceed
// it and must not be clamped to it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalletLoadTest,
    ::testing::Values(
        LoadCase{"FirstStart", {}, {}, 0, 0, {}, nullptr},
        LoadCase{"FirstStartWithDefault", {}, {}, 7, 7, {}, nullptr},
        LoadCase{"Stored", "123", {}, 7, 123, {}, nullptr},
        LoadCase{"Beyond32Bits", "9000000000000", {}, 0, 9000000000000, {}, nullptr},
        LoadCase{"Largest", "9223372036854775807", {}, 0, INT64_MAX, {}, nullptr},
        // No wallet holds less than nothing, whether the store wrote it as text or integer.
        LoadCase{"Negative", "-40", {}, 0, 0, "-40", "\"-40\", which is below 0"},
        LoadCase{"NegativeInteger", {}, -5, 3, 3, {}, "the integer -5, which is below 0"},
        LoadCase{"Letters", "abc", {}, 7, 7, "abc", "not a whole number"},
        LoadCase{"TrailingJunk", "12abc", {}, 7, 7, "12abc", "not a whole number"},
        LoadCase{"Fraction", "12.5", {}, 0, 0, "12.5", "not a whole number"},
        LoadCase{"Empty", "", {}, 3, 3, "", "not a whole number"},
        LoadCase{
            "OutOfRange", "99999999999999999999", {}, 0, 0, "99999999999999999999", "past the 64-bit range"},
        LoadCase{"StoredAsInteger", {}, 500, 0, 500, {}, "reading it as 500 coins"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrencyManagerTest, CorruptWalletMessageNamesKeyStoreTextAndBackup) {
    engine::KeyValueStore::Current().SetString("CoinsOwned", "12abc");
    MakeWallet({{"_defaultValue", 5}});
    // Asserting one match first means the loop below checks exactly one line and cannot pass by
    // finding none.
    ASSERT_EQ(CountLogLines("not a whole number"), 1u);
    for (const auto& line : engine::Log::Lines()) {
        if (line.text.find("not a whole number") == std::string::npos) continue;
        EXPECT_NE(line.text.find(":memory:"), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("\"12abc\""), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("starting from 5 coins"), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("CoinsOwned.unreadable"), std::string::npos) << line.text;
    }
}

// A value of a storage class the store never writes (the file was edited or damaged) is kept
// exactly as it was under the backup key, and the message says what it was.
struct RawCase {
    const char* name;
    const char* sql;  // sets the wallet's entry
    const char* described;
    const char* storageClass;  // of the kept copy
};

void PrintTo(const RawCase& c, std::ostream* os) {
    *os << c.name;
}

// Uses a store in a real file, because these values have to be written through SQLite directly,
// behind the store's back.
class WalletRawValueTest : public CurrencyManagerTest, public ::testing::WithParamInterface<RawCase> {
  protected:
    void SetUp() override {
        CurrencyManagerTest::SetUp();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string then holds the name of the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "vellicor-wallet-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The current store must stop using the file before its folder is deleted. The removal
        // takes an error code so that a failure there does not throw out of the teardown.
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        CurrencyManagerTest::TearDown();
    }
    std::filesystem::path dir_;
};

TEST_P(WalletRawValueTest, UnusableValueIsKeptAsStoredAndNamed) {
    const RawCase& c = GetParam();
    const std::filesystem::path file = dir_ / "store.db";
    // Lets the store create its own tables and a valid entry, so that the case's UPDATE has a row
    // to change.
    engine::KeyValueStore::OpenFile(file).SetString("CoinsOwned", "1");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Opened only after the edit is written and the raw connection closed, so the wallet meets the
    // altered row on its first read.
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenFile(file));

    CurrencyManager& w = MakeWallet({{"_defaultValue", 4}});

    EXPECT_EQ(w.currencyOwned, 4);
    EXPECT_EQ(Stored(), "4");
    ASSERT_EQ(CountLogLines("CurrencyManager:"), 1u) << LogText();
    EXPECT_EQ(CountLogLines(std::string("holds ") + c.described + ", which is no number of coins"), 1u)
        << LogText();
    EXPECT_EQ(CountLogLines("keeping the value under \"CoinsOwned.unreadable\""), 1u) << LogText();
    EXPECT_EQ(CountLogLines("not-text"), 0u) << LogText();
    // The copy is the stored value itself, not a text made from it.
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* same = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(value) FROM entries WHERE key = 'CoinsOwned.unreadable'",
                                 -1, &same, nullptr),
              SQLITE_OK);
    // A row here also proves that the backup entry exists. The NULL case works too, since typeof
    // gives the text "null" and not a NULL.
    ASSERT_EQ(sqlite3_step(same), SQLITE_ROW);
    // Copied into a string at once, because SQLite frees the column's text when the statement is
    // finalized.
    const std::string storageClass = reinterpret_cast<const char*>(sqlite3_column_text(same, 0));
    sqlite3_finalize(same);
    sqlite3_close(db);
    EXPECT_EQ(storageClass, c.storageClass);
}

// The blob's three bytes 00, ff and 2a give the "3 bytes" in the message. "UnknownKind" alters
// only the kind column and leaves the value "1" as it was, so its kept copy is still of class
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalletRawValueTest,
    ::testing::Values(RawCase{"Blob", "UPDATE entries SET value = x'00ff2a' WHERE key = 'CoinsOwned'",
                              "a blob of 3 bytes", "blob"},
                      RawCase{"Real", "UPDATE entries SET value = 1.5 WHERE key = 'CoinsOwned'",
                              "the real number 1.5", "real"},
                      RawCase{"Null", "UPDATE entries SET value = NULL WHERE key = 'CoinsOwned'",
                              "no value (NULL)", "null"},
                      RawCase{"UnknownKind", "UPDATE entries SET kind = 9 WHERE key = 'CoinsOwned'",
                              "the text \"1\" of unknown kind 9", "text"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- changing the wallet ----

TEST_F(CurrencyManagerTest, UpdateCurrencyKeeps64BitsAndCountsEarningsWhenAsked) {
    // 6 below 2^32, so adding 10 crosses the 32-bit limit: the sum must be 4294967300, where
    // 32-bit arithmetic would wrap to 4.
    engine::KeyValueStore::Current().SetString("CoinsOwned", "4294967290");
    CurrencyManager& w = MakeWallet();

    w.UpdateCurrency(10, true, false);
    EXPECT_EQ(w.currencyOwned, 4294967300);
    EXPECT_EQ(Stored(), "4294967300");
    EXPECT_EQ(w.currencyEarnedThisLevel, 10);
    EXPECT_EQ(Counter(), "4.29B");

    // 4294967300 - 4294967400 = -100. With false as the second argument the level's earnings stay
    // at 10, and the counter shows 0 although the wallet and the store hold the negative amount.
    w.UpdateCurrency(-4294967400, false, true);  // below zero is allowed
    EXPECT_EQ(w.currencyOwned, -100);
    EXPECT_EQ(Stored(), "-100");
    EXPECT_EQ(w.currencyEarnedThisLevel, 10);
    EXPECT_EQ(Counter(), "0");

    // Test coins count as earnings: -100 + 3 = -97 owned and 10 + 3 = 13 earned.
    w.AddTestCoins(3);
    EXPECT_EQ(w.currencyOwned, -97);
    EXPECT_EQ(w.currencyEarnedThisLevel, 13);

    // A debug control binds it with its amount.
    engine::BoundCalls control{{engine::BoundCall{&w, "AddTestCoins", 50}}};
    control.Invoke();
    // The bound amount 50 arrives through the call by name: -97 + 50 = -47 owned and 13 + 50 = 63
    // earned.
    EXPECT_EQ(w.currencyOwned, -47);
    EXPECT_EQ(w.currencyEarnedThisLevel, 63);
}

TEST_F(CurrencyManagerTest, WalletSaturatesInsteadOfWrapping) {
    // 7 below the largest 64-bit value, so a gain of 100 must stop at the limit.
    engine::KeyValueStore::Current().SetString("CoinsOwned", "9223372036854775800");
    CurrencyManager& w = MakeWallet();
    w.UpdateCurrency(100, true, false);
    EXPECT_EQ(w.currencyOwned, INT64_MAX);
    EXPECT_EQ(Stored(), "9223372036854775807");
    // Two losses are needed to reach the lower limit: INT64_MAX + INT64_MIN is only -1, and the
    // second call then takes -1 past INT64_MIN, where it must stop.
    w.UpdateCurrency(INT64_MIN, false, false);
    w.UpdateCurrency(INT64_MIN, false, false);
    EXPECT_EQ(w.currencyOwned, INT64_MIN);
}

TEST_F(CurrencyManagerTest, GainsPunchTheIconAndLossesDoNot) {
    CurrencyManager& w = MakeWallet();
    engine::SceneNode& icon = Part("Icon").Node();

    w.UpdateCurrency(-5, false, false);
    // Six frames are 0.1 s, when a punch would be at its peak, so an unchanged scale here means
    // that none was started.
    world.StepFrames(6);
    EXPECT_EQ(icon.LocalScale(), Vec3(1));

    w.UpdateCurrency(5, false, false);
    world.StepFrames(3);  // halfway out
    EXPECT_NEAR(icon.LocalScale().x, 1.05f, 1e-3f);
    world.StepFrames(3);  // 0.1 s: at the peak
    EXPECT_NEAR(icon.LocalScale().x, 1.1f, 1e-3f);
    EXPECT_NEAR(icon.LocalScale().z, 1.1f, 1e-3f);
    world.StepFrames(7);  // 0.2 s and over: back
    EXPECT_NEAR(icon.LocalScale().x, 1.0f, 1e-5f);
}

// ---- splitting rewards over flying coins ----

struct SplitCase {
    const char* name;
    int64_t value;
    int maxCount;
    size_t coins;
    // What each coin pays, the value divided by the number of coins and rounded down; lastExtra is
    // the remainder, which the last coin pays on top.
    int64_t share;
    int64_t lastExtra;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class CoinSplitTest : public CurrencyManagerTest, public ::testing::WithParamInterface<SplitCase> {};

// Lands the coins one at a time and measures the wallet around each landing, so a wrong share
// shows at its own coin and cannot be hidden by a correct total.
TEST_P(CoinSplitTest, EachArrivalCreditsItsShareAndTheTotalIsExact) {
    const SplitCase& c = GetParam();
    CurrencyManager& w = MakeWallet({{"_max2DObjectCount", c.maxCount}});
    const int64_t before = w.currencyOwned;

    w.SpawnCoins2D(Vec3(0, 0, 0), c.value);
    // Collected before the first landing, since landed coins go back to the pool and would drop
    // out of the list.
    std::vector<engine::SceneObject*> coins = FlyingCoins2D();
    ASSERT_EQ(coins.size(), c.coins);
    EXPECT_EQ(Spawned("Templates/Coin2D"), static_cast<int>(c.coins));

    for (size_t i = 0; i < coins.size(); ++i) {
        const int64_t owned = w.currencyOwned;
        Land(*coins[i]);
        const int64_t expected = c.share + (i + 1 == coins.size() ? c.lastExtra : 0);
        EXPECT_EQ(w.currencyOwned - owned, expected) << "coin " << i;
    }
    // A reward of zero or less spawns no coins and changes nothing: -3 must not take 3 coins away.
    const int64_t paid = c.coins == 0 ? 0 : c.value;
    EXPECT_EQ(w.currencyOwned - before, paid);
    EXPECT_EQ(w.currencyEarnedThisLevel, paid);
    EXPECT_EQ(Stored(), std::to_string(before + paid));
    EXPECT_EQ(Spawned("Templates/Coin2D"), 0);  // every coin went back to the pool
}

// 250 over 20 coins is 12 each with 10 left over, so 19 coins pay 228 and the last pays 22.
// Rewards up to the maximum give one coin per unit, 5 coins for 5, and a maximum of 0 still sends
// one coin, with all 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoinSplitTest,
    ::testing::Values(SplitCase{"Five", 5, 20, 5, 1, 0}, SplitCase{"TwoHundredFifty", 250, 20, 20, 12, 10},
                      SplitCase{"ExactlyMax", 20, 20, 20, 1, 0}, SplitCase{"OneOverMax", 21, 20, 20, 1, 1},
                      SplitCase{"Zero", 0, 20, 0, 0, 0}, SplitCase{"Negative", -3, 20, 0, 0, 0},
                      SplitCase{"MaxZeroMeansOneCoin", 7, 0, 1, 7, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrencyManagerTest, InterfaceCoinsFlyFromTheSpawnPointToTheTarget) {
    CurrencyManager& w = MakeWallet();
    w.Spawn2DTestCoins();  // 250 coins from (1, 5, 50)
    std::vector<engine::SceneObject*> coins = FlyingCoins2D();
    ASSERT_EQ(coins.size(), 20u);
    for (auto* coin : coins) {
        EXPECT_EQ(coin->Node().Parent(), &Part("Coins").Node());
        EXPECT_EQ(coin->Node().LocalPosition(), Vec3(1, 5, 50));
    }

    world.StepSeconds(0.5);  // burst and flight take at least 0.6 s
    EXPECT_EQ(w.currencyOwned, 0);
    world.StepSeconds(0.75);  // and at most 1.2 s
    EXPECT_EQ(w.currencyOwned, 250);
    EXPECT_EQ(w.currencyEarnedThisLevel, 250);
    EXPECT_EQ(Spawned("Templates/Coin2D"), 0);
    // All 20 coins wait in the pool for reuse. The next reward takes 5 of them, and the 15 left
    // free show that no new ones were made.
    EXPECT_EQ(engine::ObjectPool::Of(world).FreeCount(
                  engine::Resources::Load<engine::Template>("Templates/Coin2D").get()),
              20);

    // A second reward reuses the pooled coins.
    w.SpawnCoins2D(Vec3(0, 0, 0), 5);
    EXPECT_EQ(Spawned("Templates/Coin2D"), 5);
    EXPECT_EQ(engine::ObjectPool::Of(world).FreeCount(
                  engine::Resources::Load<engine::Template>("Templates/Coin2D").get()),
              15);
}

TEST_F(CurrencyManagerTest, ArrivalHapticIsThrottledToOnePer50Milliseconds) {
    CurrencyManager& w = MakeWallet();
    w.SpawnCoins2D(Vec3(0), 250);
    // All 20 land without a frame in between, so the first arrival's haptic must suppress the
    // other 19.
    for (auto* coin : FlyingCoins2D())
        Land(*coin);
    EXPECT_EQ(CountHaptics(engine::HapticType::LightImpact), 1u);

    w.SpawnCoins2D(Vec3(0), 5);
    world.StepFrames(2);  // 0.033 s: still throttled
    for (auto* coin : FlyingCoins2D())
        Land(*coin);
    EXPECT_EQ(CountHaptics(engine::HapticType::LightImpact), 1u);

    // Four frames have now passed since the first haptic, more than the 0.05 s limit.
    world.StepFrames(2);  // 0.067 s: the throttle has been reset
    w.SpawnCoins2D(Vec3(0), 5);
    for (auto* coin : FlyingCoins2D())
        Land(*coin);
    EXPECT_EQ(CountHaptics(engine::HapticType::LightImpact), 2u);
    EXPECT_EQ(engine::Haptics::Played().size(), 2u);
    // 250 + 5 + 5: the throttle drops haptics, never coins.
    EXPECT_EQ(w.currencyOwned, 260);
}

TEST_F(CurrencyManagerTest, CoinsWithoutFlightAreSpawnedButNeverCredited) {
    CurrencyManager& w = MakeWallet({{"_currency2DTemplate", {{"asset", "Templates/PlainCoin"}}}});
    w.SpawnCoins2D(Vec3(0), 250);
    // The coins still appear, but nothing moves them, so no arrival can pay. The warning is
    // expected once for the whole reward and not once for each of the 20 coins.
    EXPECT_EQ(FlyingCoins2D().size(), 20u);
    world.StepSeconds(2);
    EXPECT_EQ(w.currencyOwned, 0);
    EXPECT_EQ(CountLogLines("has no Vellicor::Move2DObjectToUI"), 1u);
}

TEST_F(CurrencyManagerTest, WorldCoinsBurstOnTheRealClockThenHomeInOnTheCounter) {
    CurrencyManager& w = MakeWallet();
    world.GetClock().timeScale = 0.5f;  // slow motion must not stretch the burst
    w.SpawnCoins3D(Vec3(0, 0, 20), 250);
    std::vector<Move3DObjectToUI*> coins = world.FindComponents<Move3DObjectToUI>();
    ASSERT_EQ(coins.size(), 20u);
    EXPECT_EQ(Spawned("Templates/Coin3D"), 20);
    for (auto* coin : coins)
        EXPECT_EQ(coin->Node().Parent(), nullptr);

    world.StepSeconds(0.45);  // bursts last 0.5 to 0.75 s of real time
    for (auto* coin : coins)
        EXPECT_FALSE(coin->IsHoming());
    EXPECT_EQ(w.currencyOwned, 0);
    // 0.77 s of real time have passed, beyond the longest burst. On the slowed game clock it would
    // be only 0.385 s, with every burst still running, so this step shows which clock the burst
    // follows.
    world.StepSeconds(0.32);
    size_t homing = 0;
    for (auto* coin : coins)
        homing += coin->IsHoming() ? 1 : 0;
    // A coin may already have reached the counter and returned to the pool. Homing and returned
    // coins together must make 20, which leaves none stuck in its burst.
    EXPECT_EQ(homing + static_cast<size_t>(20 - Spawned("Templates/Coin3D")), 20u);

    world.StepSeconds(4);
    EXPECT_EQ(w.currencyOwned, 250);
    EXPECT_EQ(w.currencyEarnedThisLevel, 250);
    EXPECT_EQ(Spawned("Templates/Coin3D"), 0);
    // Arrivals are spread over time and throttled, so the number of haptics varies with the
    // flights; at least one is certain.
    EXPECT_GE(CountHaptics(engine::HapticType::LightImpact), 1u);
}

// ---- a world coin's homing ----

struct HomingCase {
    const char* name;
    float timeScale;
};

void PrintTo(const HomingCase& c, std::ostream* os) {
    *os << c.name;
}

// Built on the coin world without a wallet, so the arrival callback belongs to the test and a
// plain counter can record it.
class CoinHomingTest : public CoinWorld, public ::testing::WithParamInterface<HomingCase> {};

TEST_P(CoinHomingTest, MovesAtItsSpeedInGameTimeAndStopsOnTheTarget) {
    engine::SceneObject& cam = world.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<engine::Camera>();
    engine::SceneObject& coin = world.CreateObject("Coin");
    coin.Node().SetPosition(Vec3(0, 0, -50));
    auto& mover = coin.AddComponent<Move3DObjectToUI>();
    world.GetClock().timeScale = GetParam().timeScale;

    int arrivals = 0;
    // The centre of the screen, seen at depth 50 by a camera at the origin: (0, 0, 50).
    mover.SetTarget(Vec3(540, 960, 0), false, [&arrivals] { ++arrivals; });
    // With false as its second argument SetTarget skips the burst, and the coin is homing before
    // any frame has run.
    EXPECT_TRUE(mover.IsHoming());
    world.StepFrames(1);
    // 50 units per second of game time: about 0.833 a frame at normal speed and 0.417 at half
    // speed.
    const float stepLength = 50.0f * GetParam().timeScale / 60.0f;
    EXPECT_NEAR(coin.Node().Position().z, -50.0f + stepLength, 1e-3f);
    EXPECT_NEAR(coin.Node().Position().x, 0.0f, 1e-4f);

    // The way from z = -50 to 50 is 100 units, about 120 frames at normal speed and 240 at half.
    // The 2 spare frames absorb rounding and the arrival itself.
    const int frames = static_cast<int>(100.0f / stepLength) + 2;
    world.StepFrames(frames);
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(mover.IsHoming());
    // Arrival counts within a small distance, so the coin may stop just short of the target.
    EXPECT_LT(glm::length(coin.Node().Position() - Vec3(0, 0, 50)), Move3DObjectToUI::kArrivalDistance);
    EXPECT_LE(coin.Node().Position().z, 50.0f);  // never passes the target
    // Further frames must not call the arrival again, which would pay a coin twice.
    world.StepFrames(10);
    EXPECT_EQ(arrivals, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoinHomingTest,
                         ::testing::Values(HomingCase{"NormalTime", 1.0f}, HomingCase{"SlowMotion", 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Vellicor::testing

namespace Vellicor::testing {
namespace {

// A seeded run must place the burst where the draws say: the spin, then x, then y, then the
// burst's duration.
TEST_F(CurrencyManagerTest, CoinBurstDrawsItsOffsetsInOrder) {
    engine::SceneObject& coin = world.CreateObject("Coin");
    coin.Node().SetLocalPosition(Vec3(100, 300, 0));
    auto& mover = coin.AddComponent<Move2DObjectToUI>();
    // Seeds the generator and makes the mover's draws by hand to learn their results; the same
    // seed is set again below, so the mover draws the same numbers.
    engine::Random::Seed(77);
    // The spin's value is not needed, but it must be drawn: skipping it would shift each later
    // draw by one.
    engine::Random::Range(0, 360);
    // The burst ends up to 200 units from the coin's start at (100, 300) on each axis.
    const float x = engine::Random::Range(100.0f - 200, 100.0f + 200);
    const float y = engine::Random::Range(300.0f - 200, 300.0f + 200);
    const float burstSeconds = engine::Random::Range(0.3f, 0.6f);
    // Nothing may draw between this seed and SetTarget, or the mover would get other numbers than
    // those predicted.
    engine::Random::Seed(77);
    mover.SetTarget(Vec3(540, 1700, 0), true, [] {});
    // Whole frames up to the burst's end, then the remainder, so the flight has not begun.
    const int frames = static_cast<int>(burstSeconds * 60);
    world.StepFrames(frames, 1.0f / 60);
    // For a burst of 0.44 s, 26 whole frames cover 0.4333 s and this step the remaining 0.0067 s.
    // The extra 1e-5 carries it just past the end despite rounding.
    world.Step(burstSeconds - frames / 60.0f + 1e-5f);
    const Vec3 at = coin.Node().LocalPosition();
    // A tolerance of one unit allows for the tiny overshoot into the flight and still tells a
    // wrong draw from the right one in a range 400 units wide.
    EXPECT_NEAR(at.x, x, 1.0f);
    EXPECT_NEAR(at.y, y, 1.0f);
}

}  // namespace
}  // namespace Vellicor::testing
