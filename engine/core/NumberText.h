#pragma once
// Number text of our own, in place of the standard library's floating to_chars/from_chars
// (the browser build's library has neither). Output matches them character for character.

#include <string>
#include <string_view>

namespace engine {

// The shortest text that reads back as exactly `value`, in fixed or scientific notation,
// whichever is shorter (fixed on a tie): 0.1, 1e+20, 1.5e-07, 12345, -0, inf, nan.
std::string ShortestText(double value);
std::string ShortestText(float value);
// The shortest digits that read back as `value`, in fixed notation (1e+20 reads
// 100000000000000000000); non-finite values as in ShortestText.
std::string FixedText(double value);

// Reads the whole of `text` as a number: an optional '-', digits with an optional point and
// exponent, or inf/infinity/nan. No spaces, no '+', no hex. False (and `out` unchanged) when
// the text is anything else or the number is out of range.
bool ParseNumber(std::string_view text, double& out);
bool ParseNumber(std::string_view text, float& out);

}  // namespace engine
