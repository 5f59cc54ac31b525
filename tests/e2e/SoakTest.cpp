// The bot plays several levels in a row through real scene reloads (`vellicor --bot --levels N`).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/KeyValueStore.h"
#include "tests/support/Program.h"

namespace {

namespace fs = std::filesystem;
using engine::KeyValueStore;
using Vellicor::testing::FinishProgram;
using Vellicor::testing::ProgramRun;
using Vellicor::testing::RunProgram;
using Vellicor::testing::ScratchDir;
using Vellicor::testing::StartedProgram;
using Vellicor::testing::StartProgram;

// "outcome: N levels played, C completed, F failed; earned E; wallet W; ran S s".
struct SoakLine {
    int played = -1, completed = -1, failed = -1;
    long long earned = -1, wallet = -1;
    std::string seconds;
};

SoakLine ReadSoakLine(const std::string& out) {
    SoakLine line;
    std::smatch m;
    static const std::regex pattern(
        R"(outcome: (\d+) levels? played, (\d+) completed, (\d+) failed; earned (\d+); wallet (\d+); ran ([0-9.]+) s\n)");
    if (!std::regex_match(out, m, pattern)) return line;
    line = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoll(m[4]), std::stoll(m[5]), m[6]};
    return line;
}

// What a finished run left in its store file.
std::pair<int, std::string> StoredProgress(const fs::path& file) {
    KeyValueStore store = KeyValueStore::OpenFile(file);
    return {store.GetInt("LevelIndex", -1), store.GetString("CoinsOwned", "absent")};
}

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

// A tank that never fires is destroyed and then hit again: each further hit reports the loss
// again, but it is one level played, and the soak goes on to play the retry it was asked for.
TEST(Soak, ALossReportedTwiceIsOneLevelPlayed) {
    const ProgramRun run = RunProgram({"--content", VELLICOR_CONTENT_DIR, "--memory-store", "--quiet",
                                       "--level", "3", "--bot", "--bot-skill", "passive", "--levels", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const SoakLine line = ReadSoakLine(run.out);
    EXPECT_EQ(line.played, 2) << run.out;
    EXPECT_EQ(line.failed, 2) << run.out;
    EXPECT_GT(std::stod(line.seconds), 50) << "two whole tries of level 3: " << run.out;
}

TEST(Soak, TheSameSoakGivesTheSameOutcome) {
    const ProgramRun first = Soak("4");
    const ProgramRun second = Soak("4");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(first.out.starts_with("outcome: 4 levels played, ")) << first.out;
    EXPECT_EQ(first.out, second.out);
}

// The bot's input through several reloads, recorded and replayed by separate programs at the
// same time: the background loads then race one another for the machine, and every replay must
// still end on the same frame in the same level with the same coins. As many replays as there
// are cores, 2 to 4 (VELLICOR_RELOAD_RUNS asks for another number, e.g. 20 by hand).
TEST(Soak, ATimelineThroughSeveralReloadsReplaysToOneOutcomeInEveryRun) {
    const fs::path timeline = ScratchDir() / "reloads.json";
    const fs::path recordedStore = ScratchDir() / "reloads-recorded.db";
    const ProgramRun recorded =
        RunProgram({"--content", VELLICOR_CONTENT_DIR, "--store", recordedStore.string(), "--quiet", "--bot",
                    "--levels", "3", "--record", timeline.string()});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const SoakLine soak = ReadSoakLine(recorded.out);
    ASSERT_EQ(soak.played, 3) << recorded.out;
    // The level after the last one played, placed by the last reload and not started yet.
    const std::string expected = "outcome: level " + std::to_string(soak.completed + 1) +
                                 " still playing; earned 0; wallet " + std::to_string(soak.wallet) +
                                 "; ran " + soak.seconds + " s\n";
    EXPECT_EQ(StoredProgress(recordedStore), std::make_pair(soak.completed, std::to_string(soak.wallet)));

    const char* asked = std::getenv("VELLICOR_RELOAD_RUNS");
    const int runs = asked ? std::max(1, std::atoi(asked))
                           : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    std::vector<StartedProgram> started;
    std::vector<fs::path> stores;
    for (int i = 0; i < runs; ++i) {
        stores.push_back(ScratchDir() / ("reloads-replay-" + std::to_string(i) + ".db"));
        started.push_back(StartProgram({"--content", VELLICOR_CONTENT_DIR, "--store", stores.back().string(),
                                        "--quiet", "--headless", "--keep-running", "--seconds", soak.seconds,
                                        "--input", timeline.string()}));
    }
    for (int i = 0; i < runs; ++i) {
        const ProgramRun replay = FinishProgram(started[i]);
        EXPECT_EQ(replay.status, 0) << replay.err;
        EXPECT_EQ(replay.out, expected) << "replay " << i;
        EXPECT_EQ(replay.err, "") << "replay " << i;
        EXPECT_EQ(StoredProgress(stores[i]), std::make_pair(soak.completed, std::to_string(soak.wallet)))
            << "replay " << i;
    }
}

// A bot that taps too slowly loses the runner's kick: the soak presses the lose screen's button
// and the level is loaded again, the coins the loss kept and the scene's counts checked against
// the level's first load like any other reload's.
TEST(Soak, ALossIsRetriedWithTheSameChecksAndTheStoredLevelStays) {
    const fs::path storeFile = ScratchDir() / "retry.db";
    const ProgramRun run = RunProgram({"--content", VELLICOR_CONTENT_DIR, "--store", storeFile.string(),
                                       "--quiet", "--bot", "--bot-tap-interval", "0.5", "--levels", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    const SoakLine soak = ReadSoakLine(run.out);
    // The first level (rail shooter) is won; the second (runner) lost, and reloaded for a retry.
    EXPECT_EQ(soak.played, 2) << run.out;
    EXPECT_EQ(soak.completed, 1) << run.out;
    EXPECT_EQ(soak.failed, 1) << run.out;
    EXPECT_EQ(soak.earned, soak.wallet);
    // A loss keeps the level to play: only the win moved the stored index on.
    EXPECT_EQ(StoredProgress(storeFile), std::make_pair(1, std::to_string(soak.wallet)));
}

// A run whose files may not grow past `bytes`: past it a write fails as on a full disk (the
// signal the kernel sends for it is ignored, so the write returns an error instead).
ProgramRun RunWithFileSizeLimit(const std::vector<std::string>& args, rlim_t bytes) {
    static int runs = 0;
    const fs::path out = ScratchDir() / ("limited" + std::to_string(++runs) + ".out");
    const fs::path err = ScratchDir() / ("limited" + std::to_string(runs) + ".err");
    std::vector<std::string> argvText{VELLICOR_APP};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = Vellicor::testing::ProgramEnvironment(args);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        execve(VELLICOR_APP, argv.data(), envp.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Vellicor::testing::ReadFile(out);
    run.err = Vellicor::testing::ReadFile(err);
    return run;
}

// The disk fills while the bot plays: the store's write-ahead log may not grow past 32 KB, a
// few coins into the first level. The session plays on with its own values (the next level
// is played, not the same one again, and the wallet, the counter and the store's reads agree,
// which the soak checks after each reload), the player is told once, and the run ends saying
// its progress was not saved, with exit status 1. The file keeps the last values it saved.
TEST(Soak, ADiskThatFillsKeepsTheSessionsProgressInPlayAndTheRunSaysItWasNotSaved) {
    const fs::path storeFile = ScratchDir() / "full-disk.db";
    const ProgramRun run = RunWithFileSizeLimit({"--content", VELLICOR_CONTENT_DIR, "--store",
                                                 storeFile.string(), "--quiet", "--bot", "--levels", "2"},
                                                32 << 10);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const SoakLine soak = ReadSoakLine(run.out);
    EXPECT_EQ(soak.played, 2) << run.out;
    EXPECT_EQ(soak.completed, 2) << run.out;
    EXPECT_EQ(soak.earned, soak.wallet) << run.out;
    size_t told = 0;
    for (size_t at = run.err.find("cannot save progress"); at != std::string::npos;
         at = run.err.find("cannot save progress", at + 1))
        ++told;
    EXPECT_EQ(told, 1u) << run.err;
    EXPECT_NE(
        run.err.find("vellicor: error: progress not saved: the store " + storeFile.string() +
                     " could not be written, so 2 values of this session (CoinsOwned, LevelIndex) are lost"),
        std::string::npos)
        << run.err;
    // Nothing the session held is in the file as garbage: the stored wallet is one the game held
    // before the disk filled, and the level index was never saved past the first level.
    const auto [level, coins] = StoredProgress(storeFile);
    EXPECT_EQ(level, -1);
    EXPECT_LT(std::stoll(coins), soak.wallet);
}

TEST(Soak, LevelsWithoutTheBotIsACommandLineError) {
    const ProgramRun run = RunProgram({"--memory-store", "--levels", "2"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("--levels needs --bot"), std::string::npos) << run.err;
    const ProgramRun none = RunProgram({"--memory-store", "--bot", "--levels", "0"});
    EXPECT_EQ(none.status, 2) << none.err;
}

}  // namespace
