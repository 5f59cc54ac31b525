// The bot plays several levels in a row through real scene reloads (`vellicor --bot --levels N`).

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/Program.h"

namespace {

using Vellicor::testing::ProgramRun;
using Vellicor::testing::RunProgram;

ProgramRun Soak(const std::string& levels) {
    return RunProgram(
        {"--content", VELLICOR_CONTENT_DIR, "--memory-store", "--quiet", "--bot", "--levels", levels});
}

// Each level's coins are checked against the counter and the store after its reload, and the
// scene's counts against the first load of the same level file; none of that may fail here.
TEST(Soak, PlaysLevelsInARowAndSumsThemUpOnOneLine) {
    const ProgramRun run = Soak("3");
    EXPECT_EQ(run.status, 0) << run.err;
    std::smatch m;
    const std::regex line(
        R"(outcome: 3 levels played, (\d+) completed, (\d+) failed; earned (\d+); wallet (\d+); ran [0-9.]+ s\n)");
    ASSERT_TRUE(std::regex_match(run.out, m, line)) << run.out;
    EXPECT_EQ(std::stoi(m[1]) + std::stoi(m[2]), 3);
    // A fresh wallet holds exactly what the levels credited.
    EXPECT_EQ(m[3], m[4]);
    EXPECT_GT(std::stoll(m[4]), 0);
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("resident memory"), std::string::npos) << run.err;
}

TEST(Soak, TheSameSoakGivesTheSameOutcome) {
    const ProgramRun first = Soak("4");
    const ProgramRun second = Soak("4");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(first.out.starts_with("outcome: 4 levels played, ")) << first.out;
    EXPECT_EQ(first.out, second.out);
}

TEST(Soak, LevelsWithoutTheBotIsACommandLineError) {
    const ProgramRun run = RunProgram({"--memory-store", "--levels", "2"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--levels needs --bot"), std::string::npos) << run.err;
    const ProgramRun none = RunProgram({"--memory-store", "--bot", "--levels", "0"});
    EXPECT_EQ(none.status, 2) << none.err;
}

}  // namespace
