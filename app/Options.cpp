/*
 * Turns the command-line arguments into an Options value, or into one message that says what is
 * wrong. ParseOptions goes through the arguments once from left to right: an option that takes a
 * value consumes the argument after it, and numbers are range-checked on the spot. Conflicts
 * between options are tested only after the loop, so their order on the command line does not
 * matter. Nothing here opens a file or folder; names are stored as given.
 */
#include "app/Options.h"

#include <charconv>

namespace app {

namespace {

// Accepts the text only if all of it is one decimal number: 12 passes, while 12px, a leading
// space, a leading plus and a value too big for an int fail. A minus sign is accepted, so callers
// test the range. After a failure out may already be changed, as 12px leaves 12 in it, so callers
// must not go on to use it.
bool ParseInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Works as ParseInt does, for fractions and exponents such as 2.5 or 1e3, with a dot as the
// decimal point whatever the locale. The words nan and inf parse too, so the callers' range tests
// have to catch them.
bool ParseDouble(const std::string& text, double& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

}  // namespace

// The defaults and exit codes in this text are typed in, not taken from the code: a change to the
// 60 frames a second, 1080x1920 or 0.08 s in Options, or to the 120 s limit in Run, has to be
// repeated here, as does a new option in ParseOptions. The adjacent literals join into one string,
// so each line needs its own newline.
std::string UsageText() {
    return "usage: vellicor [options]\n"
           "       vellicor check [--content DIR] [PATH...]\n"
           "       vellicor fields [TYPE]\n"
           "Plays the game: in a window when a display is available, otherwise headless.\n"
           "\n"
           "  check [PATH...]    check every content file, or the files and folders named (or\n"
           "                     resource paths such as Levels/Level_3): fields, assets and\n"
           "                     references, then builds each template and places each level\n"
           "                     for a frame; prints every problem; exit status 0 only if none\n"
           "  fields [TYPE]      every component and data-asset type with its fields, their\n"
           "                     kinds and defaults (or only TYPE's)\n"
           "\n"
           "  --scene N          build index of the scene to run (default 0)\n"
           "  --level N          play level N whatever the stored progress (a win moves on\n"
           "                     to N+1, a retry replays it; the stored level is left alone)\n"
           "  --seconds S        stop after S seconds of game time: virtual seconds headless\n"
           "                     (default 120), real ones in a window (default: until closed)\n"
           "  --keep-running     do not stop when the level ends; run for --seconds\n"
           "  --fps F            fixed frame rate of the virtual clock (default 60)\n"
           "  --size WxH         screen size in pixels (default 1080x1920)\n"
           "  --input FILE       timeline of pointer and key events (JSON, see content/README.md)\n"
           "  --store FILE       key-value store file (default: the user's data directory)\n"
           "  --memory-store     keep the store in memory only\n"
           "  --content DIR      content folder (default: the one built with the program)\n"
           "  --screenshot FILE  write the last frame as a PNG (headless too: drawn offscreen)\n"
           "  --screenshot-at S FILE\n"
           "                     write the frame at S seconds of game time as a PNG; repeatable\n"
           "  --bot              a built-in player plays the level through the pointer, as a\n"
           "                     finger would (combines with screenshots and --record)\n"
           "  --bot-tap-interval S\n"
           "                     seconds between the bot's taps where it taps (default 0.08)\n"
           "  --levels N         with --bot: play N levels in a row in one process, through the\n"
           "                     end screens' buttons (next after a win, retry after a loss);\n"
           "                     after each load checks that the scene holds the objects,\n"
           "                     tweens, routines and bodies of the first load of that level\n"
           "                     and that the wallet's coins are those shown and stored, and\n"
           "                     that resident memory stays flat; a broken check is an error\n"
           "                     (exit status 1); the outcome line sums the levels up\n"
           "  --record FILE      write the input timeline the run applied (the --input format),\n"
           "                     so the run replays without the bot to the same frame\n"
           "  --headless         never open a window\n"
           "  --window           open a window; without a display this is an error\n"
           "  --quiet            print only the outcome line and errors, not the debug log\n"
           "  --help             show this text\n"
           "\n"
           "Headless, the run ends with one line on standard output, e.g.\n"
           "  outcome: level 3 completed; earned 120; wallet 450; ran 38.20 s\n"
           "or, with --levels,\n"
           "  outcome: 4 levels played, 3 completed, 1 failed; earned 480; wallet 930; ran 160.30 s\n"
           "Errors go to standard error, also with --quiet.\n"
           "\n"
           "Exit status:\n"
           "  0  the run went as asked, whatever the level's ending\n"
           "  1  it could not run: the scene is missing or broken, no window, a screenshot\n"
           "     could not be written; with --levels, a check failed or fewer levels were played\n"
           "  2  bad command line, content folder or input timeline\n"
           "  3  the level could not be placed (the outcome line says so)\n";
}

// The program's name must not be in args, since a command is looked for at index 0. A single-value
// option given twice keeps its last value, while --screenshot-at adds to a list. On success error
// is left as it was.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    size_t first = 0;
    // A command counts only as the very first argument: in "--quiet check" the second word is an
    // unknown argument, because command is still empty then.
    if (!args.empty() && (args[0] == "check" || args[0] == "fields")) {
        o.command = args[0];
        first = 1;
    }
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop's own step then goes past it: for --fps 30 at index
        // 0, i becomes 1 here and 2 at the next round. The next argument is taken whatever it
        // looks like, so --scene -1 reaches the range test and gets its message. The pointer
        // refers into args, which stays unchanged during the parse.
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--scene") {
            const std::string* v = value("--scene");
            if (!v) return std::nullopt;
            if (!ParseInt(*v, o.scene) || o.scene < 0) {
                error = "--scene needs a build index (0 or more), not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--level") {
            const std::string* v = value("--level");
            if (!v) return std::nullopt;
            // The upper bound keeps N+1, the level after a win, well within an int.
            if (!ParseInt(*v, o.level) || o.level < 1 || o.level > 1000000000) {
                error = "--level needs a level number (1 or more), not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--seconds") {
            const std::string* v = value("--seconds");
            if (!v) return std::nullopt;
            // Written as not above 0, rather than as 0 or less, because nan fails both comparisons
            // and would slip through the other form. The upper bound of 86400, a day of seconds,
            // stops inf.
            if (!ParseDouble(*v, o.seconds) || !(o.seconds > 0) || o.seconds > 86400) {
                error = "--seconds needs a number of seconds above 0, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--keep-running") {
            o.untilLevelEnds = false;
        } else if (a == "--fps") {
            const std::string* v = value("--fps");
            if (!v) return std::nullopt;
            // At least 1, because Run divides by this to get its time step; 60 gives 1/60 s.
            if (!ParseInt(*v, o.fps) || o.fps < 1 || o.fps > 1000) {
                error = "--fps needs a whole number from 1 to 1000, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--size") {
            const std::string* v = value("--size");
            if (!v) return std::nullopt;
            const auto x = v->find('x');
            // Splits at the first x: 1080x1920 gives 1080 and 1920, while 10x20x30 leaves 20x30 as
            // the height, which ParseInt refuses. The test for npos has to come before substr uses
            // the position.
            if (x == std::string::npos || !ParseInt(v->substr(0, x), o.width) ||
                !ParseInt(v->substr(x + 1), o.height) || o.width < 1 || o.height < 1 || o.width > 16384 ||
                o.height > 16384) {
                error = "--size needs WIDTHxHEIGHT in pixels, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--input") {
            const std::string* v = value("--input");
            if (!v) return std::nullopt;
            o.inputFile = *v;
        } else if (a == "--store") {
            const std::string* v = value("--store");
            if (!v) return std::nullopt;
            o.storeFile = *v;
        } else if (a == "--memory-store") {
            o.memoryStore = true;
        } else if (a == "--content") {
            const std::string* v = value("--content");
            if (!v) return std::nullopt;
            o.contentDir = *v;
        } else if (a == "--screenshot") {
            const std::string* v = value("--screenshot");
            if (!v) return std::nullopt;
            o.screenshot = *v;
        } else if (a == "--screenshot-at") {
            // Takes two arguments, the time and then the file. Zero is allowed, unlike for
            // --seconds, since a shot at 0 shows the scene before its first step. Shots are kept
            // in the order given; Run sorts them by time.
            const std::string* v = value("--screenshot-at");
            if (!v) return std::nullopt;
            Options::TimedScreenshot shot;
            if (!ParseDouble(*v, shot.seconds) || !(shot.seconds >= 0) || shot.seconds > 86400) {
                error = "--screenshot-at needs seconds (0 or more) and a file, not \"" + *v + "\"";
                return std::nullopt;
            }
            // The longer name makes the message read "--screenshot-at SECONDS needs a value" when
            // the file is left out.
            const std::string* file = value("--screenshot-at SECONDS");
            if (!file) return std::nullopt;
            shot.file = *file;
            o.screenshotsAt.push_back(shot);
        } else if (a == "--bot") {
            o.bot = true;
        } else if (a == "--bot-tap-interval") {
            const std::string* v = value("--bot-tap-interval");
            if (!v) return std::nullopt;
            if (!ParseDouble(*v, o.botTapInterval) || !(o.botTapInterval > 0) || o.botTapInterval > 60) {
                error = "--bot-tap-interval needs seconds above 0 (at most 60), not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--levels") {
            const std::string* v = value("--levels");
            if (!v) return std::nullopt;
            if (!ParseInt(*v, o.levels) || o.levels < 1 || o.levels > 1000000) {
                error = "--levels needs a number of levels from 1 to 1000000, not \"" + *v + "\"";
                return std::nullopt;
            }
        } else if (a == "--record") {
            const std::string* v = value("--record");
            if (!v) return std::nullopt;
            o.recordFile = *v;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--window") {
            o.window = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (!o.command.empty() && !a.starts_with("-")) {
            // Bare words get here only after a command; without one they are reported as unknown
            // below, like unmatched words that begin with a dash. A second name for fields is
            // refused because RunFields looks only at the first path.
            if (o.command == "fields" && !o.paths.empty()) {
                error = "fields takes one type name at most";
                return std::nullopt;
            }
            o.paths.push_back(a);
        } else {
            error = "unknown argument \"" + a + "\" (see --help)";
            return std::nullopt;
        }
    }
    if (o.headless && o.window) {
        error = "--headless and --window exclude each other";
        return std::nullopt;
    }
    // levels stays 0 unless --levels was given, so a run without that option passes with or
    // without the bot.
    if (o.levels > 0 && !o.bot) {
        error = "--levels needs --bot (the bot plays the levels one after another)";
        return std::nullopt;
    }
    if (o.memoryStore && !o.storeFile.empty()) {
        error = "--store and --memory-store exclude each other";
        return std::nullopt;
    }
    return o;
}

}  // namespace app
