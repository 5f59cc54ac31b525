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
    if (!parsed.options) return parsed.exitStatus;
    const app::Options& options = *parsed.options;
    if (options.command == "check") return app::RunCheck(options);
    if (options.command == "fields") return app::RunFields(options);
    return app::Run(options);
}
