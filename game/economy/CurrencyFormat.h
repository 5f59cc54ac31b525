#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Vellicor {

// Short coin texts with a unit letter: 999, 1.23K, 4.5M, 1aa.
class CurrencyFormat {
  public:
    static constexpr int charA = 97;  // 'a': first letter of the two-letter units
    // Unit text by power of 1000.
    static constexpr std::array<std::string_view, 5> units{"", "K", "M", "B", "T"};

    // Cut (never rounded up) to at most two decimals, trailing zeros dropped.
    static std::string FormatNumber(double value);
};

}  // namespace Vellicor
