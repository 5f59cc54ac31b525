#pragma once

#include "app/ExitStatus.h"
#include "app/Options.h"

namespace app {

// Runs the game as the options say; returns the process exit status.
int Run(const Options& options);

}  // namespace app
