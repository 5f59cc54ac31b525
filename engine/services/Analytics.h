#pragma once
// Progress events, recorded in order for tests and the headless report.

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct AnalyticsEvent {
    std::string name;
    std::optional<int> value;
    bool operator==(const AnalyticsEvent&) const = default;
};

class Analytics {
  public:
    // Event names as recorded.
    static constexpr const char* kLevelStarted = "LevelStarted";
    static constexpr const char* kLevelFailed = "LevelFailed";
    static constexpr const char* kLevelCompleted = "LevelCompleted";

    static void LevelStarted(int index);
    static void LevelFailed();
    static void LevelCompleted();

    static const std::vector<AnalyticsEvent>& Events();
    static void Clear();
};

}  // namespace engine
