/*
 * Cuts each message to a bounded length, appends it to a list held in memory and, if the echo
 * settings allow, prints it to stderr. Info, Warning and Error all pass through Write, and the
 * search functions scan the same list. The echo settings have no effect on what is kept.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace engine {

namespace {
// Longest line kept or shown.
constexpr size_t kMaxLineBytes = 2000;

std::vector<LogLine>& Capture() {
    static std::vector<LogLine> lines;
    return lines;
}
LogLevel& EchoLevel() {
    static LogLevel minimum = LogLevel::Info;
    return minimum;
}
bool& Echo() {
    static bool echo = true;
    return echo;
}
}  // namespace

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

void Log::Write(LogLevel level, std::string_view text) {
    // A message quoting outside text must not flood the log: cut, saying how much was.
    std::string line(text.substr(0, std::min(text.size(), kMaxLineBytes)));
    if (text.size() > kMaxLineBytes) {
        // A 2500-byte message keeps its first 2000 bytes and gains "... (500 more bytes cut)", so
        // a stored line can slightly exceed kMaxLineBytes.
        line += "... (";
        line += std::to_string(text.size() - kMaxLineBytes);
        line += " more bytes cut)";
    }
    // From here `text` views the local copy, so stderr gets the cut version. The push below must
    // copy `line`, not move it, or this view would lose its text.
    text = line;
    std::vector<LogLine>& lines = Capture();
    // Dropping the older half at once keeps each line's cost constant.
    if (lines.size() >= kMaxCapturedLines)
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(kMaxCapturedLines / 2));
    lines.push_back({level, line});
    if (Echo() && level >= EchoLevel()) {
        const char* prefix = level == LogLevel::Error     ? "error: "
                             : level == LogLevel::Warning ? "warning: "
                                                          : "";
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    }
}

// Returns the live list, not a copy: a later write or Clear can invalidate iterators and
// references to its lines.
const std::vector<LogLine>& Log::Lines() {
    return Capture();
}

bool Log::Contains(std::string_view fragment) {
    for (const auto& line : Capture())
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

void Log::Clear() {
    Capture().clear();
}
void Log::SetEchoLevel(LogLevel minimum) {
    EchoLevel() = minimum;
}
void Log::SetEcho(bool echo) {
    Echo() = echo;
}

// maxShown counts input bytes. An escaped byte takes four characters, so the result can be longer
// than maxShown.
std::string Log::Printable(std::string_view text, size_t maxShown) {
    std::string shown;
    for (size_t i = 0; i < text.size() && i < maxShown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two hex digits and the terminator; a newline becomes
            // \x0A.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    if (text.size() > maxShown) shown += "...";
    return shown;
}

size_t Log::Count(std::string_view fragment) {
    size_t n = 0;
    for (const auto& line : Capture())
        if (line.text.find(fragment) != std::string::npos) ++n;
    return n;
}

std::string Log::Text() {
    std::string all;
    for (const auto& line : Capture())
        all += line.text + "\n";
    return all;
}

}  // namespace engine
