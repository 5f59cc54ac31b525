#pragma once
// Runs the vellicor program as a user would, without a shell, its output captured; and the
// process's scratch folder the runs write into (removed at exit).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace Vellicor::testing {

inline const std::filesystem::path& ScratchDir() {
    static const struct Scratch {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("vellicor-e2e-" + std::to_string(getpid()));
        Scratch() { std::filesystem::create_directories(dir); }
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } scratch;
    return scratch.dir;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The environment for a run. A run that draws loads the system's GL driver, which is unloaded
// before the leak checker reports, so its leaks cannot be told from ours by library: leak checks
// are off for those runs only (address and undefined-behaviour checks stay on).
inline std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    bool draws = false;
    for (const std::string& a : args)
        draws = draws || a == "--window" || a == "--screenshot" || a == "--screenshot-at";
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? asan : "";
    if (draws) options += options.empty() ? "detect_leaks=0" : ":detect_leaks=0";
    if (!options.empty()) env.push_back("ASAN_OPTIONS=" + options);
    return env;
}

// A run under way; FinishProgram waits for it. Several may run at once.
struct StartedProgram {
    pid_t pid = -1;
    std::filesystem::path outFile;
    std::filesystem::path errFile;
};

// `standardOutput`: where the run's standard output goes instead of a capture (/dev/full, say).
inline StartedProgram StartProgram(const std::vector<std::string>& args,
                                   const std::filesystem::path& standardOutput = {}) {
    static int runs = 0;
    StartedProgram started;
    started.outFile =
        standardOutput.empty() ? ScratchDir() / ("run" + std::to_string(++runs) + ".out") : standardOutput;
    started.errFile = ScratchDir() / ("run" + std::to_string(++runs) + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, started.outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, started.errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argvText{VELLICOR_APP};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = ProgramEnvironment(args);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VELLICOR_APP, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << VELLICOR_APP << ": " << std::strerror(spawned);
        return started;
    }
    started.pid = pid;
    return started;
}

inline ProgramRun FinishProgram(const StartedProgram& started) {
    ProgramRun run;
    if (started.pid < 0) return run;
    int status = 0;
    waitpid(started.pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::error_code ec;
    if (std::filesystem::is_regular_file(started.outFile, ec)) run.out = ReadFile(started.outFile);
    run.err = ReadFile(started.errFile);
    return run;
}

inline ProgramRun RunProgram(const std::vector<std::string>& args,
                             const std::filesystem::path& standardOutput = {}) {
    return FinishProgram(StartProgram(args, standardOutput));
}

}  // namespace Vellicor::testing
