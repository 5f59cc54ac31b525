/*
 * Keeps one process-wide list of requested haptics and one optional sink. Play adds to the list
 * and then passes the request on; the list and the sink can be cleared separately, or together
 * with Reset.
 */
#include "engine/services/Haptics.h"

namespace engine {

namespace {
std::vector<HapticType>& Record() {
    static std::vector<HapticType> played;
    return played;
}
std::function<void(HapticType)>& Sink() {
    static std::function<void(HapticType)> sink;
    return sink;
}
}  // namespace

std::string_view HapticTypeName(HapticType type) {
    switch (type) {
        case HapticType::Selection:
            return "Selection";
        case HapticType::Success:
            return "Success";
        case HapticType::Warning:
            return "Warning";
        case HapticType::Failure:
            return "Failure";
        case HapticType::LightImpact:
            return "LightImpact";
        case HapticType::MediumImpact:
            return "MediumImpact";
        case HapticType::HeavyImpact:
            return "HeavyImpact";
        case HapticType::RigidImpact:
            return "RigidImpact";
        case HapticType::SoftImpact:
            return "SoftImpact";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "Unknown";
}

void Haptics::Play(HapticType type) {
    Record().push_back(type);
    // Calling an empty std::function throws, hence the test. The request is already recorded, so a
    // sink that reads Played finds its own.
    if (Sink()) Sink()(type);
}

const std::vector<HapticType>& Haptics::Played() {
    return Record();
}
void Haptics::Clear() {
    Record().clear();
}
void Haptics::SetSink(std::function<void(HapticType)> sink) {
    Sink() = std::move(sink);
}

void Haptics::Reset() {
    Clear();
    SetSink(nullptr);
}

size_t Haptics::Count(HapticType type) {
    size_t n = 0;
    for (HapticType t : Played())
        if (t == type) ++n;
    return n;
}

}  // namespace engine
