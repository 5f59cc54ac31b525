#pragma once
// Command-line options of the vellicor program.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/bot/Bot.h"

namespace app {

struct Options {
    int scene = 0;               // build index
    int level = 0;               // play this level number whatever the stored progress; 0: stored
    double seconds = 0;          // stop after this much real time; 0: 120 headless, none in a window
    bool untilLevelEnds = true;  // stop once the level's end screen is up (and settled)
    int fps = 60;
    int width = 1080;
    int height = 1920;
    std::string inputFile;  // timeline of presses, moves and releases
    std::string storeFile;  // empty: the default store file
    bool memoryStore = false;
    bool headless = false;
    bool window = false;
    bool inspector = false;
    std::string inspect;
    bool quiet = false;  // do not echo the debug log as it is written
    std::string contentDir;
    std::string screenshot;  // PNG of the last frame
    struct TimedScreenshot {
        double seconds = 0;  // of game time (virtual headless), from the start of the run
        std::string file;
    };
    std::vector<TimedScreenshot> screenshotsAt;
    bool bot = false;              // a built-in player acts through the pointer
    double botTapInterval = 0.08;  // seconds between the bot's taps in the runner's finish
    Vellicor::bot::Skill botSkill = Vellicor::bot::Skill::Expert;
    std::uint32_t botSeed = 1;  // the casual bot's draws
    std::string recordFile;     // write the input timeline the run applied here
    std::string audioOut;       // headless: write the run's mixed sound here (WAV)
    bool mute = false;          // silence for this run, the stored setting untouched
    int levels = 0;             // with the bot: play this many levels in a row; 0: one, as usual
    // A command instead of play: "check" (paths: files or folders to check) or "fields"
    // (paths: at most one type name).
    std::string command;
    std::vector<std::string> paths;
};

// What reading the command line gave: options to act on, or an exit status once the help, the
// version or the fault has been printed.
struct ParsedCommandLine {
    std::optional<Options> options;
    int exitStatus = 0;
};

// Reads argv (without the program name). Help and version go to standard output, a bad
// argument to standard error as "vellicor: <what is wrong>".
ParsedCommandLine ParseOptions(const std::vector<std::string>& args);

}  // namespace app
