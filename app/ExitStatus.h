#pragma once

namespace app {

// Exit statuses (listed in --help and the README).
inline constexpr int kExitOk = 0;       // the run went as asked (whatever the level's ending)
inline constexpr int kExitFailure = 1;  // could not run: scene, window or screenshot failed
inline constexpr int kExitUsage = 2;    // bad command line, content folder or input timeline
inline constexpr int kExitNoLevel = 3;  // the game's level could not be placed

}  // namespace app
