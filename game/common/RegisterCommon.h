#pragma once

namespace Vellicor {

// Makes this folder's components and data assets known to scene data by their type names. Behaviours both
// level kinds use.
void RegisterCommonComponents();

}  // namespace Vellicor
