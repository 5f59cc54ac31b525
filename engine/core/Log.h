#pragma once
// Debug log: every line goes to stderr (unless muted) and into a capture that tests and the
// headless program read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // The capture keeps the newest lines only (at least half of this many once it is full), so
    // a long session's log cannot grow without bound.
    static constexpr size_t kMaxCapturedLines = 10000;

    static const std::vector<LogLine>& Lines();
    static bool Contains(std::string_view fragment);
    // Lines that contain the fragment.
    static size_t Count(std::string_view fragment);
    // The whole capture, a line each; for test failure messages.
    static std::string Text();
    static void Clear();
    // Stops echoing to stderr; the capture keeps filling.
    static void SetEcho(bool echo);
    // Echoes only lines of this level and above (the capture keeps every line).
    static void SetEchoLevel(LogLevel minimum);

    // Outside text as it may appear in a log line: control and non-ASCII bytes escaped as
    // \xNN, cut after maxShown bytes, so content cannot forge or flood lines.
    static std::string Printable(std::string_view text, size_t maxShown = 200);
};

}  // namespace engine
