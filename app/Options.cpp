/*
 * Turns the program's arguments into an Options record, or prints help, the version or a fault and
 * gives back an exit status. ParseOptions builds one CLI11 app, and the Add functions register
 * options whose callbacks write straight into a single local Options while the parse runs. The
 * text readers return false for a bad value, Refuse turns that into a CLI11 exception, and
 * ParseOptions catches it and words it through Describe. Everything must be registered before the
 * parse, and the Options leaves the function only when the parse did not throw.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "app/ExitStatus.h"

#ifndef VELLICOR_VERSION
#define VELLICOR_VERSION "0.0.0"
#endif

namespace app {

namespace {

// The whole text must be the number: from_chars skips no spaces and takes no plus sign, and `p ==
// end` refuses leftovers. "12x" returns false yet has already stored 12, so `out` means nothing
// after a refusal.
bool ReadInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

// Not std::from_chars: the browser's standard library has no floating one.
bool ReadDouble(const std::string& text, double& out) {
    // std::stod would skip leading space and take a plus sign, which ReadInt refuses, so both are
    // ruled out first. The empty test has to lead because front() needs a character; the cast is
    // there because isspace is undefined for negative values.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) || text.front() == '+')
        return false;
    size_t used = 0;
    try {
        // Throws when there is no number at all or when it does not fit a double; both count as a
        // refusal.
        out = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    // For "1.5s" stod reads 3 of the 4 characters, so the text is refused.
    return used == text.size();
}

// A refused value: "--fps needs a whole number from 1 to 1000, not "0"".
[[noreturn]] void Refuse(const std::string& option, const std::string& needs, const std::string& value) {
    // A ValidationError is a ParseError, so throwing it inside an option's callback ends the parse
    // and reaches the last handler in ParseOptions.
    throw CLI::ValidationError(option + " needs " + needs + ", not \"" + value + "\"");
}

// An option with one value, read and checked by `read` (false refuses it).
template <typename T>
CLI::Option* Value(CLI::App& app, const std::string& name, T& out, const std::string& needs,
                   std::function<bool(const std::string&, T&)> read, const std::string& help) {
    // Asks CLI11 for the raw string, so `read` decides what is valid and the refusal has this
    // program's wording. The callback runs during the parse, after this function has returned:
    // name, needs and read are therefore copied, while `out` is a reference that must still be
    // alive then.
    return app.add_option_function<std::string>(
        name,
        [name, &out, needs, read](const std::string& v) {
            if (!read(v, out)) Refuse(name, needs, v);
        },
        help);
}

// Both limits are allowed. The value is stored before it is compared, so an out-of-range number is
// left in `out`; that does no harm because the refusal abandons the whole Options.
std::function<bool(const std::string&, int&)> IntIn(int low, int high) {
    return
        [low, high](const std::string& v, int& out) { return ReadInt(v, out) && out >= low && out <= high; };
}

// Seconds above `low` (or from it, when `inclusive`) up to `high`.
std::function<bool(const std::string&, double&)> SecondsIn(double low, bool inclusive, double high) {
    // The limits are captured by value because the reader outlives this call. The comparisons also
    // turn away the "nan" and "inf" that stod accepts: nan fails every comparison, and inf fails
    // the upper one.
    return [=](const std::string& v, double& out) {
        return ReadDouble(v, out) && (inclusive ? out >= low : out > low) && out <= high;
    };
}

// Clears CLI11's own type word from the help; callers chain type_name on the returned option to
// put theirs in.
CLI::Option* Text(CLI::App& app, const std::string& name, std::string& out, const std::string& help) {
    return app.add_option(name, out, help)->type_name("");
}

// The option --size WxH and the positional arguments of the commands share their readers.
void AddSize(CLI::App& app, Options& o) {
    app.add_option_function<std::string>(
           "--size",
           [&o](const std::string& v) {
               // Splits at the first x: "1080x1920" gives "1080" and "1920". In "10x20x30" the
               // second half is "20x30", which ReadInt refuses, and a missing half is empty and
               // refused too.
               const auto x = v.find('x');
               if (x == std::string::npos || !ReadInt(v.substr(0, x), o.width) ||
                   !ReadInt(v.substr(x + 1), o.height) || o.width < 1 || o.height < 1 || o.width > 16384 ||
                   o.height > 16384)
                   Refuse("--size", "WIDTHxHEIGHT in pixels", v);
           },
           "screen size in pixels (default 1080x1920)")
        ->type_name("WxH");
}

// Registered on the main app and on both commands, all writing the same field, so the folder can
// be given before or after the command's name.
void AddContent(CLI::App& app, Options& o) {
    Text(app, "--content", o.contentDir, "content folder (default: the one built with the program)")
        ->type_name("DIR");
}

void AddPlayOptions(CLI::App& app, Options& o) {
    Value<int>(app, "--scene", o.scene, "a build index (0 or more)", IntIn(0, 1 << 30),
               "build index of the scene to run (default 0)")
        ->type_name("N");
    // Starts at 1 because 0 in Options::level means the stored progress.
    Value<int>(app, "--level", o.level, "a level number (1 or more)", IntIn(1, 1000000000),
               "play level N whatever the stored progress (a win moves on to N+1, a retry replays it; "
               "the stored level is left alone)")
        ->type_name("N");
    // Zero is refused because Options::seconds uses it for "no limit given". The upper limit,
    // 86400, is one day.
    Value<double>(app, "--seconds", o.seconds, "a number of seconds above 0", SecondsIn(0, false, 86400),
                  "stop after S seconds of game time: virtual seconds headless (default 120), real ones "
                  "in a window (default: until closed)")
        ->type_name("S");
    app.add_flag_callback(
        "--keep-running", [&o] { o.untilLevelEnds = false; },
        "do not stop when the level ends; run for --seconds");
    Value<int>(app, "--fps", o.fps, "a whole number from 1 to 1000", IntIn(1, 1000),
               "fixed frame rate of the virtual clock (default 60)")
        ->type_name("F");
    AddSize(app, o);
    Text(app, "--input", o.inputFile, "timeline of pointer and key events (JSON, see docs/content.md)")
        ->type_name("FILE");
    // Kept so that --memory-store can exclude it; CLI11 refuses the pair in whichever order they
    // come.
    CLI::Option* store =
        Text(app, "--store", o.storeFile, "key-value store file (default: the user's data directory)")
            ->type_name("FILE");
    app.add_flag("--memory-store", o.memoryStore, "keep the store in memory only")->excludes(store);
    AddContent(app, o);
    Text(app, "--screenshot", o.screenshot, "write the last frame as a PNG (headless too: drawn offscreen)")
        ->type_name("FILE");
    app.add_option_function<std::vector<std::string>>(
           "--screenshot-at",
           [&o](const std::vector<std::string>& v) {
               // The values arrive flat, time then file: two uses give four strings, read at i = 0
               // and i = 2. The bound keeps v[i + 1] inside the list.
               for (size_t i = 0; i + 1 < v.size(); i += 2) {
                   Options::TimedScreenshot shot;
                   // Zero is allowed here, unlike for --seconds, as it asks for the scene before
                   // its first step.
                   if (!SecondsIn(0, true, 86400)(v[i], shot.seconds))
                       Refuse("--screenshot-at", "seconds (0 or more) and a file", v[i]);
                   shot.file = v[i + 1];
                   o.screenshotsAt.push_back(shot);
               }
           },
           "write the frame at S seconds of game time as a PNG; repeatable")
        ->type_size(2)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("S FILE");
    // Kept so that options which make sense only with the bot can name it in needs(); giving one
    // of those without --bot is then an error, not silently ignored.
    CLI::Option* bot =
        app.add_flag("--bot", o.bot,
                     "a built-in player plays the level through the pointer, as a finger would "
                     "(combines with screenshots and --record)");
    Value<double>(app, "--bot-tap-interval", o.botTapInterval, "seconds above 0 (at most 60)",
                  SecondsIn(0, false, 60), "seconds between the bot's taps where it taps (default 0.08)")
        ->type_name("S");
    Value<Vellicor::bot::Skill>(
        app, "--bot-skill", o.botSkill, "expert, casual or passive",
        [](const std::string& v, Vellicor::bot::Skill& out) { return Vellicor::bot::ParseSkill(v, out); },
        "how well the bot plays: expert (the default: sees everything, acts at once), "
        "casual (a person's reaction time, aim, finger speed and tap rate; misses "
        "now and then) or passive (presses to start, then never fires and never "
        "steers)")
        ->type_name("NAME")
        ->needs(bot);
    // Has its own reader because the top of the range does not fit a 32-bit int. The type sets the
    // limits: from_chars takes no minus sign for an unsigned value and reports 4294967296 as out
    // of range.
    Value<std::uint32_t>(
        app, "--bot-seed", o.botSeed, "a whole number from 0 to 4294967295",
        [](const std::string& v, std::uint32_t& out) {
            const char* end = v.data() + v.size();
            auto [p, ec] = std::from_chars(v.data(), end, out);
            return ec == std::errc() && p == end;
        },
        "the person the casual bot plays: its reaction, aim, finger and tap pace are "
        "drawn from the seed, and the same seed plays the same run (default 1); expert "
        "and passive draw nothing")
        ->type_name("N")
        ->needs(bot);
    Value<int>(app, "--levels", o.levels, "a number of levels from 1 to 1000000", IntIn(1, 1000000),
               "with --bot: play N levels in a row in one process, through the end screens' buttons (next "
               "after a win, retry after a loss); after each load checks that the scene holds the objects, "
               "tweens, routines and bodies of the first load of that level and that the wallet's coins are "
               "those shown and stored, and that resident memory stays flat; a broken check is an error "
               "(exit status 1); the outcome line sums the levels up")
        ->type_name("N")
        ->needs(bot);
    Text(app, "--record", o.recordFile,
         "write the input timeline the run applied (the --input format), so the run replays without the "
         "bot to the same frame")
        ->type_name("FILE");
    Text(app, "--audio-out", o.audioOut,
         "headless: write the mixed sound of the run as a 16-bit stereo WAV at 48 kHz, on the virtual "
         "clock, so the same command writes the same bytes")
        ->type_name("FILE");
    app.add_flag("--mute", o.mute, "no sound for this run (the stored sound setting is left alone)");
    // Kept for the window and inspector options below, which contradict it.
    CLI::Option* headless = app.add_flag("--headless", o.headless, "never open a window");
    app.add_flag("--window", o.window, "open a window; without a display this is an error")
        ->excludes(headless);
    app.add_flag("--inspector", o.inspector,
                 "in the window, show the inspector from the start (F1 shows and hides it)")
        ->excludes(headless);
    app.add_option("--inspect", o.inspect, "show the inspector on the first object of this name")
        ->excludes(headless);
    app.add_flag("--quiet", o.quiet, "print only the outcome line and errors, not the debug log");
}

void AddCommands(CLI::App& app, Options& o) {
    CLI::App* check = app.add_subcommand(
        "check",
        "check every content file, or the files and folders named (or resource paths such as "
        "Levels/Level_3): fields, assets and references, then builds each template and places each level "
        "for a frame; prints every problem; exit status 0 only if none");
    AddContent(*check, o);
    AddSize(*check, o);
    check->add_option("PATH", o.paths, "content files or folders, or resource paths (default: all)")
        ->type_name("");
    // Runs when the command was given; an empty Options::command therefore means play.
    check->callback([&o] { o.command = "check"; });
    check->footer(
        "Exit status: 0 when no problem was found, 1 when one was, 2 for a bad command line\n"
        "or content folder.");

    CLI::App* fields = app.add_subcommand(
        "fields",
        "every component and data-asset type with its fields, their kinds and defaults (or only TYPE's)");
    AddContent(*fields, o);
    fields
        ->add_option_function<std::vector<std::string>>(
            "TYPE",
            [&o](const std::vector<std::string>& names) {
                // TakeAll below hands over the full list, so a second name is refused here rather
                // than dropped.
                if (names.size() > 1) throw CLI::ValidationError("fields takes one type name at most");
                o.paths = names;
            },
            "a type name, with or without its namespace")
        ->type_name("")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    fields->callback([&o] { o.command = "fields"; });
}

// Help text wrapped to a terminal's width, continued lines under the descriptions' column.
class WrappingFormatter : public CLI::Formatter {
  public:
    static constexpr size_t kWidth = 100;
    // Descriptions get what this column leaves of the width: 100 - 26 = 74 characters.
    static constexpr size_t kColumn = 26;

    WrappingFormatter() { column_width(kColumn); }

    // Fills lines greedily and breaks only at spaces. With width 10, "one two three" holds "one
    // two" (7); adding "three" would make 7 + 1 + 5 = 13, so it starts a new line. A word longer
    // than the width is not cut and overruns its line.
    static std::string Wrap(const std::string& text, size_t width) {
        std::string out, line;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(start, end - start);
            // The test for an empty line keeps an overlong first word from putting a blank line
            // before it.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                out += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            // Steps over the space; after the last word this passes the end of the text and stops
            // the loop.
            start = end + 1;
        }
        return out + line;
    }

    std::string make_option_desc(const CLI::Option* opt) const override {
        return Wrap(CLI::Formatter::make_option_desc(opt), kWidth - kColumn);
    }
    std::string make_description(const CLI::App* app) const override {
        return Wrap(app->get_description(), kWidth) + "\n";
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_name(), Wrap(sub->get_description(), kWidth - kColumn),
                                 kColumn);
        return out.str();
    }
};

// Written by hand, so it has to be changed together with the kExit constants and the format
// OutcomeLine prints.
const char* kFooter =
    "Headless, the run ends with one line on standard output, e.g.\n"
    "  outcome: level 3 completed; earned 120; wallet 450; ran 38.20 s\n"
    "or, with --levels,\n"
    "  outcome: 4 levels played, 3 completed, 1 failed; earned 480; wallet 930; ran 160.30 s\n"
    "Errors go to standard error, also with --quiet.\n"
    "\n"
    "Exit status:\n"
    "  0  the run went as asked, whatever the level's ending\n"
    "  1  it could not run: the scene is missing or broken, no window, a screenshot\n"
    "     or recording could not be written (or a screenshot's time never came), the\n"
    "     outcome line could not be written, progress could not be saved; with\n"
    "     --levels, a check failed or fewer levels were played\n"
    "  2  bad command line, content folder or input timeline\n"
    "  3  the level could not be placed (the outcome line says so)\n";

// CLI11's words for a missing value or a stray argument, put the way this program says them.
std::string Describe(const CLI::App& app, const CLI::Error& e) {
    // The rewording below searches CLI11's English messages. Where a phrase is not found, the
    // requires and excludes cases fall through to the message as it came.
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
        // "--seconds: 1 required TEXT missing": the option ran out of arguments.
        const std::string name = what.substr(0, what.find(':'));
        std::string missing = name;
        const CLI::Option* opt = app.get_option_no_throw(name);
        // An option taking pairs, such as --screenshot-at, with one result gives 1 % 2 = 1, so the
        // message reads "--screenshot-at SECONDS needs a value". With no result it is 0 and the
        // plain name is used.
        if (opt && opt->get_type_size_max() > 1 && opt->results().size() % opt->get_type_size_max() != 0)
            missing += " SECONDS";  // a pair with its first half given
        return missing + " needs a value";
    }
    // "--levels requires --bot", "--headless excludes --window".
    if (dynamic_cast<const CLI::RequiresError*>(&e)) {
        const size_t at = what.find(" requires ");
        // 10 is the length of " requires " with its spaces, as of " excludes " below: "--levels
        // requires --bot" becomes "--levels needs --bot".
        if (at != std::string::npos) return what.substr(0, at) + " needs " + what.substr(at + 10);
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
        const size_t at = what.find(" excludes ");
        if (at != std::string::npos)
            return what.substr(0, at) + " and " + what.substr(at + 10) + " exclude each other";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // `true` collects from the commands as well, so a stray argument after "check" is found
        // too.
        const std::vector<std::string> rest = app.remaining(true);
        const std::string first = rest.empty() ? what : rest.front();
        return "unknown argument \"" + first + "\" (see --help)";
    }
    return what;
}

}  // namespace

ParsedCommandLine ParseOptions(const std::vector<std::string>& args) {
    Options o;
    CLI::App app("Plays the game: in a window when a display is available, otherwise headless.", "vellicor");
    // A repeated option takes its last value, as a script building a command line expects.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", std::string("vellicor ") + VELLICOR_VERSION);
    // No command means play; two commands in one call are refused.
    app.require_subcommand(0, 1);
    app.formatter(std::make_shared<WrappingFormatter>());
    // Options and commands take over the app's defaults and formatter as they are added, so both
    // have to be set before these calls.
    AddPlayOptions(app, o);
    AddCommands(app, o);
    // Set after the commands are added because a command copies its parent's footer when created;
    // set earlier, the play footer would also show under the help of "fields".
    app.footer(kFooter);

    // CLI11 reads the arguments from the back.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        // Help and version requests come out as exceptions too, and derive from ParseError, so
        // their handlers must stand before the general one.
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        // When a command was given, CLI11 prints that command's help instead of the main one.
        std::fputs(app.help().c_str(), stdout);
        return {std::nullopt, kExitOk};
    } catch (const CLI::CallForAllHelp& e) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return {std::nullopt, kExitOk};
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return {std::nullopt, kExitOk};
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vellicor: %s\n", Describe(app, e).c_str());
        return {std::nullopt, kExitUsage};
    }
    // The callbacks still refer to `o`, but none runs after the parse, so it can be moved out.
    return {std::move(o), kExitOk};
}

}  // namespace app
