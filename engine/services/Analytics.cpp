/*
 * Appends progress events to one process-wide list that grows until Clear.
 */
#include "engine/services/Analytics.h"

namespace engine {

namespace {
std::vector<AnalyticsEvent>& Record() {
    static std::vector<AnalyticsEvent> events;
    return events;
}
}  // namespace

void Analytics::LevelStarted(int index) {
    Record().push_back({kLevelStarted, index});
}
void Analytics::LevelFailed() {
    Record().push_back({kLevelFailed, std::nullopt});
}
void Analytics::LevelCompleted() {
    Record().push_back({kLevelCompleted, std::nullopt});
}

// Returns the live list, not a copy, so later events and Clear show through the reference.
const std::vector<AnalyticsEvent>& Analytics::Events() {
    return Record();
}
void Analytics::Clear() {
    Record().clear();
}

}  // namespace engine
