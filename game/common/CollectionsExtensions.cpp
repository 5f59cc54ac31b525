/*
 * Supplies the text for the debug dumps: ToText in the header reaches ObjectText through
 * PointeeText, which has already turned null pointers into "null", and DebugList and DebugArray
 * call LogHeader before they log the elements.
 */
#include "game/common/CollectionsExtensions.h"

namespace Vellicor::collections_detail {

std::string ObjectText(const engine::SceneObject& o) {
    return o.Name();
}

std::string ObjectText(const engine::SceneNode& n) {
    return n.Object().Name();
}

std::string ObjectText(const engine::Component& c) {
    return c.Object().Name() + " (" + c.TypeName() + ")";
}

void LogHeader(std::string_view kind, std::string_view name, std::string_view countLabel, size_t count) {
    std::string line = "-- Debugging ";
    line.append(kind).append(" ").append(name).append(" (").append(countLabel).append(" = ");
    line.append(std::to_string(count)).append(") --");
    engine::Log::Info(line);
}

}  // namespace Vellicor::collections_detail
