#pragma once

#include "app/Options.h"

namespace app {

// vellicor fields [TYPE]: every registered component and data-asset type (or the one named,
// with or without its namespace) with its fields, their kinds in data and their defaults.
int RunFields(const Options& options);

}  // namespace app
