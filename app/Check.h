#pragma once

#include "app/Options.h"

namespace app {

// vellicor check [PATH...]: loads every content file (or the files and folders named), checks
// every field, asset and reference, builds each template and places each level for a frame,
// and prints every problem with its file and JSON location. 0 when there is none, else 1.
int RunCheck(const Options& options);

}  // namespace app
