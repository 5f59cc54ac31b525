// vellicor: runs a scene of the game, headless with a virtual clock, printing the debug log
// and ending with one outcome line.

#include <cstdio>
#include <string>
#include <vector>

#include "app/Check.h"
#include "app/Fields.h"
#include "app/Options.h"
#include "app/Run.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = app::ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "vellicor: %s\n", error.c_str());
        return app::kExitUsage;
    }
    if (options->help) {
        std::fputs(app::UsageText().c_str(), stdout);
        return app::kExitOk;
    }
    if (options->command == "check") return app::RunCheck(*options);
    if (options->command == "fields") return app::RunFields(*options);
    return app::Run(*options);
}
