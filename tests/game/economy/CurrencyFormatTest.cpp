/*
 * Checks how amounts are turned into short text with a unit, from table cases and from two values
 * near the top of the double range.
 */
#include "game/economy/CurrencyFormat.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Vellicor {
namespace {

struct FormatCase {
    double value;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.value << " as \"" << c.expected << "\"";
}

class CurrencyFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CurrencyFormatTest, FormatsWithUnitCutToTwoDecimals) {
    EXPECT_EQ(CurrencyFormat::FormatNumber(GetParam().value), GetParam().expected) << GetParam().value;
}

// Digits past the second decimal are cut and trailing zeros dropped, so 1005 gives 1K and 1999
// gives 1.99K. Cutting also keeps 999999.9 at 999.99K, not 1M. 1150 guards against binary error,
// as 1.15 times 100 falls just under 115 in doubles. Letter units start at 1000^5: 1e90 is
// 1000^30, index 25, so az, and 1e93 moves on to ba. Amounts below one and NaN give 0.
INSTANTIATE_TEST_SUITE_P(
    Examples, CurrencyFormatTest,
    ::testing::Values(FormatCase{0.4, "0"}, FormatCase{0, "0"}, FormatCase{-5, "0"}, FormatCase{1, "1"},
                      FormatCase{999, "999"}, FormatCase{999.999, "999"}, FormatCase{1000, "1K"},
                      FormatCase{1005, "1K"}, FormatCase{1150, "1.15K"}, FormatCase{1234, "1.23K"},
                      FormatCase{1999, "1.99K"}, FormatCase{1010, "1.01K"}, FormatCase{999999.9, "999.99K"},
                      FormatCase{1e6, "1M"}, FormatCase{1.5e6, "1.5M"}, FormatCase{12345678, "12.34M"},
                      FormatCase{1e9, "1B"}, FormatCase{1e12, "1T"}, FormatCase{999.99e12, "999.99T"},
                      FormatCase{1e15, "1aa"}, FormatCase{1e18, "1ab"},
                      FormatCase{9223372036854775807.0, "9.22ab"}, FormatCase{1e90, "1az"},
                      FormatCase{1e93, "1ba"}, FormatCase{std::numeric_limits<double>::quiet_NaN(), "0"}));

TEST(CurrencyFormat, HugeValuesKeepTwoLetterUnits) {
    // 10^300 is 1000^100: unit index 95 past "aa" -> letters d (95 / 26 = 3) and r (95 % 26 = 17).
    EXPECT_EQ(CurrencyFormat::FormatNumber(1e300), "1dr");
    // Infinity is shown as the largest double, 179.76 x 1000^102.
    EXPECT_EQ(CurrencyFormat::FormatNumber(std::numeric_limits<double>::infinity()), "179.76dt");
}

}  // namespace
}  // namespace Vellicor
