#pragma once
// Reading JSON from outside: files that may be anything (a device, a pipe, gigabytes) and
// text that may be anything, within the limits of engine/core/Limits.h.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace engine {

// Reads a whole regular file of at most limits::kMaxFileBytes. On failure `fault` says why
// ("not a regular file", "is 5000000 bytes; the limit is ..."), without the file's name.
bool ReadLimitedFile(const std::filesystem::path& path, std::string& text, std::string& fault);

// Parses JSON text; on failure `fault` is "malformed JSON at line L, column C: reason" or
// "line L, column C: ... (the limit is N)" for text past the limits.
bool ParseJsonText(std::string_view text, nlohmann::json& out, std::string& fault);

// A JSON value as it may appear in a message: written out (numbers as the file gave them,
// not as a float made from them) and cut.
std::string ShowJson(const nlohmann::json& value, size_t maxShown = 80);

}  // namespace engine
