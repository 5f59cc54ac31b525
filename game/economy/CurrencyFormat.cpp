#include "game/economy/CurrencyFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vellicor {

namespace {

double PowerOfTen(int exponent) {
    // Exact for the exponents a double can reach as whole powers (up to 10^22); close enough above.
    return std::pow(10.0, exponent);
}

// Whole part of log base 1000, found by comparison so that 10^6 is not read as 999.99...K.
int ThousandsExponent(double value) {
    int e = static_cast<int>(std::floor(std::log10(value) / 3.0));
    if (e < 0) e = 0;
    while (e > 0 && value < PowerOfTen(3 * e))
        --e;
    while (value >= PowerOfTen(3 * (e + 1)))
        ++e;
    return e;
}

}  // namespace

std::string CurrencyFormat::FormatNumber(double value) {
    if (!(value >= 1.0)) return "0";  // below one, and NaN
    if (std::isinf(value)) value = std::numeric_limits<double>::max();

    const int e = ThousandsExponent(value);

    std::string unit;
    if (e < static_cast<int>(units.size())) {
        unit = units[e];
    } else {
        unit += static_cast<char>(charA + (e - 5) / 26);
        unit += static_cast<char>(charA + (e - 5) % 26);
    }

    // Hundredths of the shown number, as a whole count: one division by a power of ten keeps
    // 1150 at 1.15K where value / 1000 * 100 would give 114.99...
    long long hundredths;
    if (e == 0)
        hundredths = static_cast<long long>(std::floor(value)) * 100;
    else  // the division may round up to 1000.00 just below the next unit
        hundredths = std::min(99999LL, static_cast<long long>(std::floor(value / PowerOfTen(3 * e - 2))));

    std::string text = std::to_string(hundredths / 100);
    const int cents = static_cast<int>(hundredths % 100);
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text + unit;
}

}  // namespace Vellicor
