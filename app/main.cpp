// vellicor: runs a scene of the game, headless with a virtual clock, printing the debug log
// and ending with one outcome line.

#include <string>
#include <vector>

#include "app/Check.h"
#include "app/Fields.h"
#include "app/Options.h"
#include "app/Run.h"

int main(int argc, char** argv) {
    const app::ParsedCommandLine parsed = app::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // --help and --version print too: their output is checked like any other.
    if (!parsed.options) return app::FinishOutput(parsed.exitStatus);
    const app::Options& options = *parsed.options;
    const int status = options.command == "check"    ? app::RunCheck(options)
                       : options.command == "fields" ? app::RunFields(options)
                                                     : app::Run(options);
    return app::FinishOutput(status);
}
