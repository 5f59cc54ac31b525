#pragma once
// The loop of frames, the one place where the desktop and the browser run them differently.

#include <functional>
#include <string>

namespace app {

// Calls `frame` until it returns false, then returns what `finish` returns. In the browser a
// live run's frames are called from the page's animation frames instead: this call then does
// not return, and the program ends with `finish`'s status once the frames end; after each
// frame the page finds `status` (the outcome line so far) in Module.status. Headless runs
// (under node too) loop here as on the desktop.
int RunFrames(bool live, std::function<bool()> frame, std::function<int()> finish,
              std::function<std::string()> status);

}  // namespace app
