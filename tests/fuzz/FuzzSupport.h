#pragma once
// Shared by the fuzz targets: a private copy of the content folder (the loader refuses files
// reached through links out of its root), quiet logs and a fresh store for every input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// Once per process: registers every component type and makes the content copy the root.
void Prepare();
// The content copy; inputs are written below it.
const std::filesystem::path& ContentCopy();
// Before each input: empties caches, the log and the store.
void Reset();

}  // namespace fuzz
