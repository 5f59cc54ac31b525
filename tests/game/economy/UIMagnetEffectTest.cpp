/*
 * Checks how a currency burst is split over flying icons, when the wallet is credited, and how
 * often arrivals play a haptic. The fixture builds a wallet, an icon template and a small scene,
 * and the tests call SpawnObjects and step the world frame by frame. The icon pool's spawned count
 * is the measure of arrivals: as it drops, the wallet must rise by a matching amount in the same
 * frame. The last test covers the case where nothing can fly and the full sum is paid immediately.
 */
#include "game/economy/UIMagnetEffect.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/ObjectPool.h"
#include "game/economy/CurrencyManager.h"
#include "tests/support/TestWorld.h"

namespace Vellicor::testing {
namespace {

using engine::Vec3;
using Json = nlohmann::json;

const Vec3 kSpawn(10, 20, 0);
const Vec3 kTarget(300, 900, 0);

class UIMagnetEffectTest : public TestWorld {
  protected:
    void SetUp() override {
        TestWorld::SetUp();
        wallet = &world.CreateObject("Wallet").AddComponent<CurrencyManager>();
        // The probe component on each icon lets Burst read, after the flight, how often the icon
        // was disabled and where it was at that moment.
        icon = engine::Template::FromText(
            R"({"root": {"name": "Icon", "components": [{"type": "WidgetTest::DisableProbe"}]}})",
            "icon template");
        ASSERT_TRUE(icon);
    }

    // Entries in fields override the defaults, because update runs last. Target is a child of
    // Parent, as the icons are, so an icon's local position can be compared directly with kTarget.
    // Magnet sits away from the origin, so a spawn position treated as world space would not match
    // kSpawn as a local position.
    UIMagnetEffect* BuildEffect(Json fields = Json::object(), bool withTarget = true) {
        Json all = {{"_objectParent", {{"ref", "parent"}}}};
        if (withTarget) all["_objectTarget"] = {{"ref", "target"}};
        all.update(fields);
        Build({{"name", "Magnet"},
               {"node", {{"position", {540, 960, 0}}}},
               {"components", Json::array({{{"type", "Vellicor::UIMagnetEffect"}, {"fields", all}}})},
               {"children",
                Json::array({{{"id", "parent"},
                              {"name", "Parent"},
                              {"children",
                               Json::array({{{"id", "target"},
                                             {"name", "Target"},
                                             {"node", {{"position", {kTarget.x, kTarget.y, 0}}}}}})}}})}});
        return FindComponent<UIMagnetEffect>("Magnet");
    }

    int Flying() const {
        // Inside this const method the world is const, while the pool lookup is made on a mutable
        // one; the cast bridges the two and only a count is read.
        return engine::ObjectPool::Of(const_cast<engine::World&>(world)).SpawnedCount(icon.get());
    }

    CurrencyManager* wallet = nullptr;
    engine::Asset<engine::Template> icon;
};

// The numbers in a row obey atOnce + share * icons = credited. For 45 coins over at most 20 icons,
// each icon carries 45 / 20 = 2, and the remaining 5 are paid at spawn: 5 + 2 * 20 = 45.
struct BurstCase {
    const char* name;
    int64_t quantity;
    int maxCount;
    bool isCoin;
    bool withWallet;
    int icons;
    int64_t share;     // credited by each arrival
    int64_t atOnce;    // credited at spawn
    int64_t credited;  // in all
};

// GoogleTest calls this to print the parameter, so a failure shows the case name instead of raw
// bytes.
void PrintTo(const BurstCase& c, std::ostream* os) {
    *os << c.name;
}

class Burst : public UIMagnetEffectTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(Burst, SplitsTheQuantityOverIconsThatFlyToTheTarget) {
    const BurstCase& c = GetParam();
    UIMagnetEffect* effect = BuildEffect({{"_maxObjectCount", c.maxCount}});
    engine::SceneNode* parent = &Find("Parent")->Node();
    effect->SpawnObjects(c.quantity, kSpawn, icon, c.isCoin, c.withWallet ? wallet : nullptr);

    ASSERT_EQ(Flying(), c.icons);
    EXPECT_EQ(wallet->currencyOwned, c.atOnce);
    std::vector<engine::SceneObject*> icons;
    // Parent also holds Target, hence the filter by name. The pointers are kept because the probes
    // are read after the icons have gone back to the pool.
    for (engine::SceneNode* n : parent->Children())
        if (n->Object().Name() == "Icon") icons.push_back(&n->Object());
    ASSERT_EQ(static_cast<int>(icons.size()), c.icons);
    for (engine::SceneObject* o : icons) {
        EXPECT_EQ(o->Node().LocalPosition(), kSpawn);
        EXPECT_EQ(o->Node().LocalScale(), Vec3(1));
        // The roll around z may differ between icons, but it has to be a whole number of degrees.
        const float z = o->Node().LocalEulerAngles().z;
        EXPECT_NEAR(z, std::round(z), 1e-3f);
    }

    for (int frame = 0; frame < 90; ++frame) {
        world.Step(kFrame);
        const int arrived = c.icons - Flying();
        // Credit must land in the very frame an icon leaves the spawned count. In the 45 coin
        // case, three arrivals give 5 + 2 * 3 = 11.
        ASSERT_EQ(wallet->currencyOwned, c.atOnce + c.share * arrived) << "frame " << frame;
    }
    EXPECT_EQ(Flying(), 0);
    // Finished icons are returned to the pool for reuse, not destroyed, so the free count equals
    // the number spawned.
    EXPECT_EQ(engine::ObjectPool::Of(world).FreeCount(icon.get()), c.icons);
    EXPECT_EQ(wallet->currencyOwned, c.credited);
    EXPECT_EQ(wallet->currencyEarnedThisLevel, c.credited);
    for (engine::SceneObject* o : icons) {
        // One disable per icon shows it was released once, and the position recorded then shows it
        // had reached the target first.
        const DisableProbe* probe = o->GetComponent<DisableProbe>();
        EXPECT_EQ(probe->disables, 1);
        EXPECT_NEAR(glm::distance(probe->lastLocalPosition, kTarget), 0.0f, 1e-3f);
    }
}

// The rows cover quantities below, at and above the maximum, quantities that spawn nothing, a
// maximum of 0 that still yields one icon carrying all 9 coins, and the two ways a burst flies
// without paying: not being coins, or having no wallet.
INSTANTIATE_TEST_SUITE_P(Quantities, Burst,
                         ::testing::Values(BurstCase{"SevenUnderTwenty", 7, 20, true, true, 7, 1, 0, 7},
                                           BurstCase{"FortyFiveOverTwenty", 45, 20, true, true, 20, 2, 5, 45},
                                           BurstCase{"ExactlyTheMaximum", 20, 20, true, true, 20, 1, 0, 20},
                                           BurstCase{"Nothing", 0, 20, true, true, 0, 1, 0, 0},
                                           BurstCase{"Negative", -5, 20, true, true, 0, 1, 0, 0},
                                           BurstCase{"MaximumZeroTakenAsOne", 9, 0, true, true, 1, 9, 0, 9},
                                           BurstCase{"DecorationOnly", 45, 20, false, true, 20, 0, 0, 0},
                                           BurstCase{"NoWallet", 45, 20, true, false, 20, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIMagnetEffectTest, ArrivalHapticPlaysAtMostOncePerTwentiethOfASecond) {
    UIMagnetEffect* effect = BuildEffect();
    // Raises the limit on a single step so that the 1.3 s step below counts in full.
    world.GetClock().maximumDeltaTime = 2;
    effect->SpawnObjects(45, kSpawn, icon, true, wallet);
    world.Step(1.3f);  // every icon arrives within this one frame
    EXPECT_EQ(Flying(), 0);
    EXPECT_EQ(engine::Haptics::Played().size(), 1u);

    world.StepFrames(4, kFrame);  // the throttle lifts after 0.05 s
    engine::Haptics::Clear();
    // Arrivals spread over about 0.6 s: note when haptics play and which arrivals stay silent.
    effect->SpawnObjects(20, kSpawn, icon, true, wallet);
    std::vector<double> haptics, silentArrivals;
    for (int frame = 0; frame < 90; ++frame) {
        // Comparing the count before and after the step reveals arrivals. A frame with an arrival
        // but no haptic is recorded as silent and must be justified by the throttle below.
        const int flyingBefore = Flying();
        world.Step(kFrame);
        const size_t played = engine::Haptics::Played().size();
        ASSERT_LE(played, 1u) << "frame " << frame;
        if (played == 1) {
            EXPECT_EQ(engine::Haptics::Played()[0], engine::HapticType::LightImpact);
            haptics.push_back(world.GetClock().time);
        } else if (Flying() < flyingBefore) {
            silentArrivals.push_back(world.GetClock().time);
        }
        engine::Haptics::Clear();
    }
    // With fewer than two haptics the spacing check below would compare nothing and pass.
    ASSERT_GE(haptics.size(), 2u);
    for (size_t i = 1; i < haptics.size(); ++i)
        EXPECT_GE(haptics[i] - haptics[i - 1], 0.05 - 1e-6);
    // Haptics were recorded in time order, so the inner loop ends on the latest one at or before
    // t. With a haptic at 1.00, silence at 1.03 is accepted and silence at 1.06 fails. If last
    // stays -1, an arrival came before the first haptic, which also fails.
    for (double t : silentArrivals) {
        double last = -1;
        for (double h : haptics)
            if (h <= t) last = h;
        ASSERT_GE(last, 0);
        EXPECT_LT(t - last, 0.05) << "an arrival after the throttle lifted played nothing";
    }
    // 45 from the first burst plus 20 from the second: the throttle silences haptics but never
    // withholds coins.
    EXPECT_EQ(wallet->currencyOwned, 65);
}

TEST_F(UIMagnetEffectTest, WithoutTargetOrTemplateTheCoinsArePaidAtOnce) {
    struct Case {
        const char* name;
        bool withTarget;
        bool withTemplate;
    };
    for (const Case& c : {Case{"no target", false, true}, Case{"no template", true, false}}) {
        SCOPED_TRACE(c.name);
        engine::Log::Clear();
        // The wallet lives on through both cases, so each one measures its gain from its own
        // starting balance: 0 to 45, then 45 to 90.
        const int64_t before = wallet->currencyOwned;
        UIMagnetEffect* effect = BuildEffect(Json::object(), c.withTarget);
        effect->SpawnObjects(45, kSpawn, c.withTemplate ? icon : nullptr, true, wallet);
        EXPECT_EQ(Flying(), 0);
        EXPECT_EQ(wallet->currencyOwned, before + 45);
        EXPECT_EQ(CountLogLines("UIMagnetEffect on \"Magnet\""), 1u) << LogText();
        // Removes this case's Magnet so that the next BuildEffect cannot find the old one by name.
        world.DestroyImmediate(effect->Object());
    }
}

}  // namespace
}  // namespace Vellicor::testing
