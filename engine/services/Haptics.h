#pragma once
// Haptic feedback requests. Every request is recorded for tests; the window build may set a sink
// that turns them into a gamepad rumble or a visual pulse.

#include <functional>
#include <string_view>
#include <vector>

namespace engine {

enum class HapticType {
    Selection,
    Success,
    Warning,
    Failure,
    LightImpact,
    MediumImpact,
    HeavyImpact,
    RigidImpact,
    SoftImpact,
};

std::string_view HapticTypeName(HapticType type);

class Haptics {
  public:
    static void Play(HapticType type);
    static const std::vector<HapticType>& Played();
    // How many times this preset has played since the last Clear.
    static size_t Count(HapticType type);
    static void Clear();
    // Called for every request after it is recorded; an empty function removes the sink.
    static void SetSink(std::function<void(HapticType)> sink);
    // Clears the record and removes the sink.
    static void Reset();
};

}  // namespace engine
