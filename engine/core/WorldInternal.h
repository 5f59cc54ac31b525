#pragma once
// Shared by the World's source files; not part of the public header.

#include <algorithm>
#include <cmath>

namespace engine::world_detail {

// Accumulated float frame times drift a little, more the longer the clock has run; a wait
// that is due within this much is due.
inline double Tolerance(double deadline) {
    return std::max(1e-6, 1e-7 * std::abs(deadline));
}

}  // namespace engine::world_detail
