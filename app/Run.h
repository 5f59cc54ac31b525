#pragma once

#include "app/ExitStatus.h"
#include "app/Options.h"

namespace app {

// Runs the game as the options say; returns the process exit status.
int Run(const Options& options);

// --content: makes the folder the content root; false after a message when it is missing or
// not a folder. An empty name keeps the default.
bool UseContentFolder(const std::string& folder);

// Flushes standard output: a script reads the outcome line there, so losing it (a full disk, a
// closed pipe) is a failure. Returns `status`, or kExitFailure when the output was lost and
// the status was a success.
int FinishOutput(int status);

}  // namespace app
