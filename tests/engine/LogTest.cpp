#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// A session that runs for hours keeps logging (every level load writes lines): the capture
// keeps the newest lines and stays within its limit.
TEST(Log, TheCaptureKeepsTheNewestLinesWithinItsLimit) {
    Log::SetEcho(false);
    Log::Clear();
    const size_t written = Log::kMaxCapturedLines * 3 + 7;
    for (size_t i = 0; i < written; ++i)
        Log::Info("line " + std::to_string(i));
    const auto& lines = Log::Lines();
    EXPECT_LE(lines.size(), Log::kMaxCapturedLines);
    EXPECT_GE(lines.size(), Log::kMaxCapturedLines / 2);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "line " + std::to_string(written - 1));
    // What is kept is the newest run of lines, in order.
    const size_t first = written - lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].text, "line " + std::to_string(first + i)) << i;
    Log::Clear();
    Log::SetEcho(true);
}

}  // namespace
}  // namespace engine
