// Runs every benchmark in this binary, interleaving rounds of the figures and their baselines,
// and prints one table: each figure (its fastest round), its baseline from the same run, the
// ratio, and the goal. Exits 1 when a goal is missed. Arguments are Google Benchmark's
// (--benchmark_filter=..., --benchmark_repetitions=N rounds); --raw also prints its own report.
//
// The benchmarks that draw through the GL driver (named BM_Draw...) run after all the others:
// the software driver starts a thread per core and heats every cache, which slowed the CPU
// figures run among them by as much as two thirds. The others run on the one core the program
// started on: moved from core to core by the scheduler (each core with its own neighbours on a
// shared host), a figure and its baseline measured minutes apart came out a third apart. A
// filter given on the command line runs as given, in one interleaved set, on any core.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
    const char* figure;
    const char* ours;      // benchmark name
    const char* baseline;  // benchmark name, or null
    const char* baselineLabel;
    double maxRatio = 0;    // goal: ours / baseline at most this (0: none)
    double maxSeconds = 0;  // goal: ours at most this (0: none)
};

// Figures with a goal first, then the ones that must only not get slower.
const Row kRows[] = {
    {"float tween step, 10,000 running, in place", "BM_TweenFloatDirect", "BM_TweenyFloat", "tweeny", 0.2, 0},
    // 3 ns where the bare loop took 1.3 ns: as a ratio, so that it holds on a slower machine too.
    {"the same, against the floor", "BM_TweenFloatDirect", "BM_BareTween", "bare ease", 2.3, 0},
    {"behaviour frame, 1,000 moving", "BM_FrameMoving/1000", "BM_BareMoving/1000", "bare loop", 0, 8e-9},
    {"behaviour frame, 1,000 idle", "BM_FrameIdle/1000", nullptr, nullptr, 0, 0.5e-9},
    {"behaviour frame, 100,000 moving", "BM_FrameMoving/100000", "BM_BareMoving/100000", "bare loop", 0,
     15e-9},
    {"physics step, 200 boxes asleep", "BM_PhysicsSettled/0", "BM_RawBulletSettled", "raw Bullet", 1.15, 0},
    {"physics step, 200 boxes falling", "BM_PhysicsFalling/0", "BM_RawBulletFalling", "raw Bullet", 1.05, 0},
    {"game scene frame, headless", "BM_GameSceneFrame", nullptr, nullptr, 0, 1e-6},
    {"rail shooter frame, Level_9 mid-fight, headless", "BM_ShooterLevelFrame/iterations:1200/real_time",
     "BM_GameSceneFrame", "no level", 0, 0},
    // The heaviest levels at their size and repeated: the frame, and per object at 10x no dearer than at 1x.
    {"shooter frame, Level_9, headless", "BM_ScaledShooterFrame/1/iterations:600/real_time", nullptr, nullptr,
     0, 30e-6},
    {"shooter frame, Level_9 x3", "BM_ScaledShooterFrame/3/iterations:600/real_time", nullptr, nullptr, 0, 0},
    {"shooter frame, Level_9 x10", "BM_ScaledShooterFrame/10/iterations:600/real_time", nullptr, nullptr, 0,
     0},
    {"the same per object, x3 against x1", "BM_ScaledShooterFrame/3/iterations:600/real_time@per_object",
     "BM_ScaledShooterFrame/1/iterations:600/real_time@per_object", "x1", 1.1, 0},
    {"the same per object, x10 against x1", "BM_ScaledShooterFrame/10/iterations:600/real_time@per_object",
     "BM_ScaledShooterFrame/1/iterations:600/real_time@per_object", "x1", 1.1, 0},
    {"runner frame, Level_10, headless", "BM_ScaledRunnerFrame/1/iterations:600/real_time", nullptr, nullptr,
     0, 50e-6},
    {"runner frame, Level_10 x3", "BM_ScaledRunnerFrame/3/iterations:600/real_time", nullptr, nullptr, 0, 0},
    {"runner frame, Level_10 x10", "BM_ScaledRunnerFrame/10/iterations:600/real_time", nullptr, nullptr, 0,
     0},
    {"the same per object, x3 against x1", "BM_ScaledRunnerFrame/3/iterations:600/real_time@per_object",
     "BM_ScaledRunnerFrame/1/iterations:600/real_time@per_object", "x1", 1.1, 0},
    {"the same per object, x10 against x1", "BM_ScaledRunnerFrame/10/iterations:600/real_time@per_object",
     "BM_ScaledRunnerFrame/1/iterations:600/real_time@per_object", "x1", 1.1, 0},
    {"draw a shooter frame, 540 x 960, llvmpipe", "BM_DrawFrame/540/real_time", "BM_DrawEmpty/540/real_time",
     "empty world", 0, 4e-3},
    {"draw a shooter frame, 1080 x 1920, llvmpipe", "BM_DrawFrame/1080/real_time",
     "BM_DrawEmpty/1080/real_time", "empty world", 0, 8e-3},
    {"clone of a 500-object tree, per object", "BM_Clone500", "BM_Instantiate500", "instantiate", 0, 1.2e-6},
    // A second of sound mixed in 20 ms is 2 % of a core: the goal is a ratio to real time.
    {"mixer, 32 voices, per second of sound", "BM_Mix/32", nullptr, nullptr, 0, 20e-3},
    {"mixer, per voice and second, 32 playing", "BM_MixPerVoice/32", "BM_MixPerVoice/1", "one playing", 0,
     0.625e-3},
    // What rendering the sounds adds to the first load of the game scene.
    {"render every sound and loop under content/Sounds", "BM_RenderContentSounds", "BM_GameSceneLoad",
     "game scene load", 0, 0},
    {"float tween step, through a setter", "BM_TweenFloat", "BM_TweenyFloat", "tweeny", 0, 0},
    {"float tween step, liveness checked", "BM_TweenFloatWithLiveness", "BM_TweenyFloat", "tweeny", 0, 0},
    {"Vec3 tween step", "BM_TweenVec3", "BM_TweenyFloat", "tweeny float", 0, 0},
    {"Vec3 tween step, in place", "BM_TweenVec3Direct", "BM_TweenyFloat", "tweeny float", 0, 0},
    {"tween made, run and ended", "BM_TweenCreateRunEnd", nullptr, nullptr, 0, 0},
    {"bare struct calling the ease", "BM_BareTween", "BM_TweenyFloat", "tweeny", 0, 0},
    {"physics step, 200 asleep + 100 triggers", "BM_PhysicsSettled/100", "BM_RawBulletSettled", "raw Bullet",
     0, 0},
    {"physics step, 200 falling + 100 triggers", "BM_PhysicsFalling/100", "BM_RawBulletFalling", "raw Bullet",
     0, 0},
    {"physics step, 200 boxes heaped", "BM_PhysicsHeaped", "BM_RawBulletHeaped", "raw Bullet", 0, 0},
    {"instantiate a 500-object template, per object", "BM_Instantiate500", nullptr, nullptr, 0, 0},
    {"compile a 500-object template, per object", "BM_CompileTemplate500", nullptr, nullptr, 0, 0},
};

// Keeps every round's per-unit time; prints a dot per round so a long run shows progress.
class Collector : public benchmark::BenchmarkReporter {
  public:
    explicit Collector(benchmark::BenchmarkReporter* echo) : echo_(echo) {}
    bool ReportContext(const Context& context) override {
        return echo_ ? echo_->ReportContext(context) : true;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        if (echo_) echo_->ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            if (run.error_occurred) {
                errors[name] = run.error_message;
                continue;
            }
            auto it = run.counters.find("per_unit");
            if (it != run.counters.end()) samples[name].push_back(it->second.value);
            // A second figure of the same rounds, listed as "name@per_object".
            it = run.counters.find("per_object");
            if (it != run.counters.end()) samples[name + "@per_object"].push_back(it->second.value);
        }
        if (!echo_) {
            std::fputc('.', stderr);
            std::fflush(stderr);
        }
    }
    void Finalize() override {
        if (echo_) echo_->Finalize();
    }

    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::string> errors;

  private:
    benchmark::BenchmarkReporter* echo_;
};

// The fastest round: other work on a shared machine only ever adds time, and in bursts that
// moved medians of the same build by half from one run to the next; the fastest round of each
// benchmark is the one least disturbed, for figures and baselines alike.
double Fastest(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

std::string Time(double seconds) {
    if (seconds < 0) return "-";
    char buf[32];
    if (seconds < 1e-6)
        std::snprintf(buf, sizeof buf, "%.2f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.2f ms", seconds * 1e3);
    return buf;
}

// Keeps this thread on the core it is on, for as long as it lives.
class OnThisCore {
  public:
    OnThisCore() {
        if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        const int cpu = sched_getcpu();
        if (cpu < 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnThisCore() {
        if (pinned_) sched_setaffinity(0, sizeof all_, &all_);
    }
    OnThisCore(const OnThisCore&) = delete;
    OnThisCore& operator=(const OnThisCore&) = delete;

  private:
    cpu_set_t all_{};
    bool pinned_ = false;
};

bool HasFlag(int argc, char** argv, const char* prefix) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool raw = false;
    args.erase(std::remove_if(args.begin() + 1, args.end(),
                              [&](char* a) { return std::strcmp(a, "--raw") == 0 && (raw = true); }),
               args.end());
    // Rounds of every benchmark in random order, so a burst of load on the machine falls on
    // figures and baselines alike. The rounds are ours, one library run each: the library's own
    // repetitions abort the whole program when one round of a benchmark fails and stops early
    // while the others ran on, instead of reporting the failure.
    int rounds = 7;
    for (auto it = args.begin() + 1; it != args.end();) {
        constexpr const char* kRepetitions = "--benchmark_repetitions=";
        if (std::strncmp(*it, kRepetitions, std::strlen(kRepetitions)) != 0) {
            ++it;
            continue;
        }
        rounds = std::atoi(*it + std::strlen(kRepetitions));
        if (rounds < 1) {
            std::fprintf(stderr, "--benchmark_repetitions needs a whole number of at least 1: %s\n", *it);
            return 2;
        }
        it = args.erase(it);
    }
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.1";
    // Each round starts warm: its first iterations do not pay for the previous round's caches.
    std::string warmUp = "--benchmark_min_warmup_time=0.02";
    if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
    if (!HasFlag(argc, argv, "--benchmark_min_time")) args.push_back(minTime.data());
    if (!HasFlag(argc, argv, "--benchmark_min_warmup_time")) args.push_back(warmUp.data());
    const bool filtered = HasFlag(argc, argv, "--benchmark_filter");
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    double loadBefore[1] = {-1};
    getloadavg(loadBefore, 1);
    benchmark::ConsoleReporter console;
    Collector collector(raw ? &console : nullptr);
    for (int round = 0; round < rounds; ++round) {
        if (filtered) {
            benchmark::RunSpecifiedBenchmarks(&collector);
            continue;
        }
        {
            OnThisCore pinned;
            benchmark::RunSpecifiedBenchmarks(&collector, "-^BM_Draw");
        }
        benchmark::RunSpecifiedBenchmarks(&collector, "^BM_Draw");  // the driver's threads on every core
    }
    benchmark::Shutdown();
    std::fputc('\n', stderr);

    bool missed = false;
    std::printf("%-46s %11s  %-26s %7s  %-22s %s\n", "figure", "ours", "baseline (same run)", "ratio", "goal",
                "");
    for (const Row& row : kRows) {
        auto find = [&](const char* name) {
            auto it = name ? collector.samples.find(name) : collector.samples.end();
            return it == collector.samples.end() ? -1.0 : Fastest(it->second);
        };
        const double ours = find(row.ours);
        if (ours < 0 && !collector.errors.count(row.ours)) continue;  // filtered out
        const double base = find(row.baseline);
        std::string baseText = row.baseline ? std::string(row.baselineLabel) + " " + Time(base) : "-";
        char ratio[16] = "-";
        if (ours > 0 && base > 0) std::snprintf(ratio, sizeof ratio, "%.2f", ours / base);
        std::string goal;
        bool met = true;
        char buf[64];
        if (row.maxSeconds > 0) {
            goal = "<= " + Time(row.maxSeconds);
            met = met && ours >= 0 && ours <= row.maxSeconds;
        }
        if (row.maxRatio > 0) {
            std::snprintf(buf, sizeof buf, "%s<= %.2fx", goal.empty() ? "" : ", ", row.maxRatio);
            goal += buf;
            met = met && ours > 0 && base > 0 && ours / base <= row.maxRatio;
        }
        const char* verdict = goal.empty() ? "" : met ? "met" : "MISSED";
        if (auto e = collector.errors.find(row.ours); e != collector.errors.end()) {
            verdict = "FAILED";
            goal = e->second;
            met = false;
        }
        missed = missed || !met;
        std::printf("%-46s %11s  %-26s %7s  %-22s %s\n", row.figure, Time(ours).c_str(), baseText.c_str(),
                    ratio, goal.empty() ? "-" : goal.c_str(), verdict);
    }
    // Other work on the machine slows every figure; the load tells a reader how much to trust them.
    double loadAfter[1] = {-1};
    getloadavg(loadAfter, 1);
    std::printf("load average over the last minute: %.2f at the start, %.2f at the end\n", loadBefore[0],
                loadAfter[0]);
    return missed ? 1 : 0;
}
