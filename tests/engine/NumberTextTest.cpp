/*
 * Pins the text forms of floats and doubles from both directions. Two tables hold values with
 * their exact expected text from ShortestText and FixedText, and a seeded sweep over random bit
 * patterns sends the shortest text back through strtof and strtod. A last test gives ParseNumber
 * texts it must take whole or refuse, and checks that a refused text leaves the output alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "engine/core/Bits.h"
#include "engine/core/NumberText.h"

using namespace engine;

namespace {

struct FloatCase {
    const char* name;
    float value;
    const char* text;
};
// GoogleTest finds this by argument type and prints the case by its name in failure messages
// instead of dumping the bytes of the struct.
void PrintTo(const FloatCase& c, std::ostream* os) {
    *os << c.name;
}

struct DoubleCase {
    const char* name;
    double value;
    const char* shortest;
    const char* fixed;  // null: not checked
};
void PrintTo(const DoubleCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortestFloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ShortestFloatText, MatchesTheStandardForm) {
    EXPECT_EQ(ShortestText(GetParam().value), GetParam().text);
}

// The shorter of the fixed and scientific forms wins, and a tie goes to fixed: 1e4 is five
// characters either way, so "10000", while 1e5 would need six digits against the five characters
// of "1e+05".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortestFloatText,
    ::testing::Values(FloatCase{"tenth", 0.1f, "0.1"}, FloatCase{"third", 1.0f / 3, "0.33333334"},
                      FloatCase{"negative", -7.25f, "-7.25"}, FloatCase{"negative_zero", -0.0f, "-0"},
                      FloatCase{"tie_keeps_fixed", 1e4f, "10000"},
                      FloatCase{"scientific_when_shorter", 1e5f, "1e+05"},
                      FloatCase{"small_scientific", 1e-4f, "1e-04"},
                      FloatCase{"two_digit_small", 1.5e-7f, "1.5e-07"},
                      FloatCase{"whole_number_written_exactly", 397605984.0f, "397605984"},
                      FloatCase{"largest", std::numeric_limits<float>::max(), "3.4028235e+38"},
                      FloatCase{"smallest_subnormal", std::numeric_limits<float>::denorm_min(), "1e-45"},
                      // The nearest 8-digit decimal (1.2621774e-29) reads back as the float below.
                      FloatCase{"power_of_two_with_narrow_gap_below", std::ldexp(1.0f, -96), "1.2621775e-29"},
                      FloatCase{"infinity", -std::numeric_limits<float>::infinity(), "-inf"},
                      FloatCase{"not_a_number", std::numeric_limits<float>::quiet_NaN(), "nan"}),
    [](const auto& info) { return std::string(info.param.name); });

class DoubleText : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleText, ShortestAndFixedMatchTheStandardForms) {
    EXPECT_EQ(ShortestText(GetParam().value), GetParam().shortest);
    // The 2^-1017 row passes null, because its fixed form would need hundreds of digits after the
    // point.
    if (GetParam().fixed) {
        EXPECT_EQ(FixedText(GetParam().value), GetParam().fixed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleText,
    ::testing::Values(DoubleCase{"tenth", 0.1, "0.1", "0.1"},
                      DoubleCase{"third", 1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
                      DoubleCase{"million", 1e6, "1e+06", "1000000"},
                      DoubleCase{"large_whole", 1e21, "1e+21", "1000000000000000000000"},
                      DoubleCase{"two_to_the_sixty", std::ldexp(1.0, 60), "1152921504606846976",
                                 "1152921504606846976"},
                      DoubleCase{"millionth", 1e-6, "1e-06", "0.000001"},
                      DoubleCase{"power_of_two_with_narrow_gap_below", std::ldexp(1.0, -1017),
                                 "7.120236347223045e-307", nullptr},
                      DoubleCase{"negative_coins", -5, "-5", "-5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every text reads back as the value it came from, across the whole range of bit patterns.
TEST(NumberText, ShortestTextReadsBackExactly) {
    // The fixed seed makes each run draw the same patterns, so a failure repeats.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const auto f = BitCast<float>(static_cast<uint32_t>(rng()));
        const auto d = BitCast<double>(rng());
        // Random bits also give infinities and NaNs. They are skipped, as the payload bits of a
        // NaN need not survive a trip through text.
        if (std::isfinite(f)) {
            // Bits are compared rather than values, so a lost minus sign on zero fails here
            // although -0 == 0.
            ASSERT_EQ(BitCast<uint32_t>(std::strtof(ShortestText(f).c_str(), nullptr)), BitCast<uint32_t>(f))
                << ShortestText(f);
        }
        if (std::isfinite(d)) {
            ASSERT_EQ(BitCast<uint64_t>(std::strtod(ShortestText(d).c_str(), nullptr)), BitCast<uint64_t>(d))
                << ShortestText(d);
        }
    }
}

TEST(NumberText, ParseTakesTheWholeTextOrNothing) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // "1e999" is refused because it is beyond the range of a double, yet a spelled out "inf" is
    // accepted. A leading plus, blanks on either side and hex are refused too.
    const Case cases[] = {{"1.5", true, 1.5},      {"-2", true, -2},   {"1e5", true, 1e5},
                          {".5", true, 0.5},       {"5.", true, 5},    {"-.5e-3", true, -5e-4},
                          {"inf", true, INFINITY}, {"+1", false, 0},   {" 1", false, 0},
                          {"1 ", false, 0},        {"0x10", false, 0}, {"1e", false, 0},
                          {"1.2.3", false, 0},     {"", false, 0},     {"-", false, 0},
                          {".", false, 0},         {"abc", false, 0},  {"1e999", false, 0}};
    for (const Case& c : cases) {
        // 42 is no case's value, so finding it again after a refusal shows the output was left
        // untouched.
        double out = 42;
        EXPECT_EQ(ParseNumber(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 42) << c.text;
    }
    float f = 0;
    EXPECT_TRUE(ParseNumber("0.1", f));
    EXPECT_EQ(f, 0.1f);
    // NaN is unequal to itself and would fail the EXPECT_EQ in the table loop, so it is checked
    // apart.
    double nan = 0;
    EXPECT_TRUE(ParseNumber("nan", nan));
    EXPECT_TRUE(std::isnan(nan));
}

}  // namespace
