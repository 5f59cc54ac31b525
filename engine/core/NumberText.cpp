/*
 * Turns floating-point numbers into the shortest text that gives the same number back, and reads
 * such text in again. For writing, Special answers for nan, infinity and zero, Shortest finds
 * digits and exponent for the rest, and the form writers lay those out in stack buffers for the
 * caller to pick from. Reading checks the grammar by hand first, then leaves the conversion to
 * strtof or strtod.
 */
#include "engine/core/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine {

namespace {

// A decimal d.ddd × 10^exponent with `digits` significant digits, no trailing zero.
struct Decimal {
    std::string digits;
    // Belongs to the first digit: 12.5 is digits "125" with exponent 1.
    int exponent = 0;
};

// A float is read by strtof directly; going through a double would round twice and could land on a
// neighbouring float.
template <class T>
T ReadBack(const char* text) {
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

// `mantissa` holds exactly `precision` digits.
std::string Scientific(uint64_t mantissa, int precision, int exponent) {
    char buf[48];
    // The mantissa is written as a whole number, so the exponent drops by the digits after the
    // first: 125 with exponent 1 gives 125e-1.
    std::snprintf(buf, sizeof buf, "%llue%d", static_cast<unsigned long long>(mantissa),
                  exponent - precision + 1);
    return buf;
}

// Fewest significant digits that read back as |value|. The nearest decimal of each length is
// tried first; just below a power of two the gap to the next lower number is half the gap
// above, so the nearest can miss while the next one up still reads back.
template <class T>
Decimal Shortest(T value) {
    // 9 digits tell any two floats apart and 17 any two doubles, so the last round can return
    // without a match.
    constexpr int kMaxDigits = std::is_same_v<T, float> ? 9 : 17;
    const T magnitude = std::fabs(value);
    char buf[48];
    for (int precision = 1; precision <= kMaxDigits; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(magnitude));
        uint64_t mantissa = 0;
        const char* p = buf;
        for (; *p != 'e'; ++p)
            if (*p != '.') mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        int exponent = std::atoi(p + 1);
        bool found = ReadBack<T>(buf) == magnitude;
        if (!found) {
            uint64_t limit = 1;
            for (int i = 0; i < precision; ++i)
                limit *= 10;
            uint64_t up = mantissa + 1;
            int upExponent = exponent;
            // A carry out of the top digit: 999 + 1 is 1000, kept as 100 with the exponent one
            // higher.
            if (up == limit) {
                up = limit / 10;
                ++upExponent;
            }
            if (ReadBack<T>(Scientific(up, precision, upExponent).c_str()) == magnitude) {
                mantissa = up;
                exponent = upExponent;
                found = true;
            }
        }
        if (found || precision == kMaxDigits) {
            Decimal d;
            d.digits = std::to_string(mantissa);
            while (d.digits.size() > 1 && d.digits.back() == '0')
                d.digits.pop_back();
            d.exponent = exponent;
            return d;
        }
    }
    return {};
}

// Forms are written into a buffer sized for the longest (a whole double takes up to 309
// digits) and turned into a string once.
using Buffer = char[420];

// A whole number past its shortest digits is written exactly (397605984, not 397605980): the
// same length, and what the standard library's own fixed form does.
void FixedForm(const Decimal& d, double magnitude, Buffer& out) {
    // n digits end exactly at the units place when the exponent is n - 1. For digits 125, exponent
    // 2 gives 125, exponent 1 gives 12.5 and exponent -2 gives 0.0125.
    const int n = static_cast<int>(d.digits.size());
    const char* digits = d.digits.c_str();
    if (d.exponent < 0) {
        char* p = out;
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -d.exponent - 1; ++i)
            *p++ = '0';
        std::memcpy(p, digits, d.digits.size() + 1);
    } else if (n - 1 < d.exponent)
        std::snprintf(out, sizeof out, "%.0f", magnitude);
    else if (n - 1 == d.exponent)
        std::snprintf(out, sizeof out, "%s", digits);
    else
        std::snprintf(out, sizeof out, "%.*s.%s", d.exponent + 1, digits, digits + d.exponent + 1);
}

// The exponent gets a sign and at least two digits, as in 1e+05. A lone digit gets no point, and
// digits + 1 is then an empty string.
void ScientificForm(const Decimal& d, Buffer& out) {
    const char* digits = d.digits.c_str();
    std::snprintf(out, sizeof out, "%c%s%se%c%02d", digits[0], d.digits.size() > 1 ? "." : "", digits + 1,
                  d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
}

// Null means an ordinary number. Callers ask here first, because Shortest looks for an 'e' that
// the text of inf and nan lacks. Zero needs signbit, as -0 < 0 is false.
template <class T>
const char* Special(T value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    return nullptr;
}

// Works on the magnitude and puts the sign back last. 100000 is longer than 1e+05, so scientific
// wins; 10000 ties with 1e+04 and stays fixed.
template <class T>
std::string ShortestOf(T value) {
    if (const char* special = Special(value)) return special;
    const Decimal d = Shortest(value);
    Buffer fixed, scientific;
    FixedForm(d, std::fabs(static_cast<double>(value)), fixed);
    ScientificForm(d, scientific);
    std::string out(value < 0 ? 1 : 0, '-');
    out.append(std::strlen(fixed) <= std::strlen(scientific) ? fixed : scientific);
    return out;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// b must be lower-case letters: setting bit 0x20 turns 'I' into 'i' and leaves 'i' as it is.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != b[i]) return false;
    return true;
}

template <class T>
bool ParseOf(std::string_view text, T& out) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '-') body.remove_prefix(1);
    if (EqualsNoCase(body, "inf") || EqualsNoCase(body, "infinity") || EqualsNoCase(body, "nan")) {
        const T v = EqualsNoCase(body, "nan") ? std::numeric_limits<T>::quiet_NaN()
                                              : std::numeric_limits<T>::infinity();
        out = text.front() == '-' ? -v : v;
        return true;
    }
    size_t i = 0, mantissaDigits = 0;
    while (i < body.size() && IsDigit(body[i]))
        ++i, ++mantissaDigits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i]))
            ++i, ++mantissaDigits;
    }
    // Digits on both sides of the point count together, so .5 and 5. pass while a lone point or
    // minus sign does not.
    if (mantissaDigits == 0) return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < body.size() && IsDigit(body[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != body.size()) return false;
    // A string_view need not end in a null, which strtof and strtod rely on.
    const std::string copy(text);
    errno = 0;
    const T v = ReadBack<T>(copy.c_str());
    // ERANGE alone is no refusal, since it may also come with a usable subnormal. As a double,
    // 1e400 becomes infinity and 1e-400 becomes 0, and both are refused.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
    out = v;
    return true;
}

}  // namespace

std::string ShortestText(double value) {
    return ShortestOf(value);
}
// Searches with float comparisons, so 0.1f gives 0.1 and not the longer digits of its value
// widened to a double.
std::string ShortestText(float value) {
    return ShortestOf(value);
}

std::string FixedText(double value) {
    if (const char* special = Special(value)) return special;
    Buffer fixed;
    FixedForm(Shortest(value), std::fabs(value), fixed);
    std::string out(value < 0 ? 1 : 0, '-');
    out.append(fixed);
    return out;
}

bool ParseNumber(std::string_view text, double& out) {
    return ParseOf(text, out);
}
bool ParseNumber(std::string_view text, float& out) {
    return ParseOf(text, out);
}

}  // namespace engine
