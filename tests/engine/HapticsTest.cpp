/*
 * Checks that Haptics logs each request and passes it to a sink while one is set. The log and the
 * sink are static state, so the test resets them at both ends.
 */
#include "engine/services/Haptics.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(HapticsTest, RecordsEveryRequestInOrderAndForwardsToTheSink) {
    Haptics::Reset();
    std::vector<HapticType> forwarded;
    Haptics::Play(HapticType::Selection);
    // Set after the first Play, so Selection is logged but not forwarded. The sink refers to a
    // local vector and must be removed before the test returns.
    Haptics::SetSink([&](HapticType type) { forwarded.push_back(type); });
    Haptics::Play(HapticType::LightImpact);
    Haptics::Play(HapticType::Failure);
    Haptics::Play(HapticType::LightImpact);

    const std::vector<HapticType> all{HapticType::Selection, HapticType::LightImpact, HapticType::Failure,
                                      HapticType::LightImpact};
    EXPECT_EQ(Haptics::Played(), all);
    EXPECT_EQ(forwarded, std::vector<HapticType>(all.begin() + 1, all.end()));

    Haptics::Clear();
    EXPECT_TRUE(Haptics::Played().empty());
    Haptics::Play(HapticType::Success);
    EXPECT_EQ(forwarded.back(), HapticType::Success) << "Clear keeps the sink";

    Haptics::Reset();
    Haptics::Play(HapticType::SoftImpact);
    EXPECT_EQ(forwarded.size(), 4u) << "Reset removes the sink";
    EXPECT_EQ(Haptics::Played(), std::vector<HapticType>{HapticType::SoftImpact});
    EXPECT_EQ(HapticTypeName(HapticType::MediumImpact), "MediumImpact");
    Haptics::Reset();
}

}  // namespace
}  // namespace engine
