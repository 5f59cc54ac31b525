/*
 * Prints the registered component and data-asset types with their fields. RunFields registers the
 * engine's and the game's types, describes them, and prints those that match the name asked for,
 * or the whole list when no name is given. Registration must come first, as the descriptions are
 * taken from what is registered.
 */
#include "app/Fields.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/FieldReference.h"
#include "game/GameRegistry.h"

namespace app {

namespace {

// "GameManager" names "Vellicor::GameManager" too.
bool Matches(const std::string& type, const std::string& asked) {
    // The :: in front is required, so GameManager finds Vellicor::GameManager while Manager does
    // not; the size test also demands a namespace before it.
    return type == asked || (type.size() > asked.size() + 2 && type.ends_with("::" + asked));
}

void Print(const engine::TypeInfo& t) {
    std::printf("%s (%s)\n", t.name.c_str(), t.isDataAsset ? "data asset" : "component");
    if (t.fields.empty()) {
        std::printf("  (no fields)\n");
        return;
    }
    size_t pathWidth = 0, kindWidth = 0;
    for (const engine::FieldInfo& f : t.fields) {
        pathWidth = std::max(pathWidth, f.path.size());
        // Kinds longer than 48 characters do not widen the column; such a line just pushes its own
        // default further right.
        kindWidth = std::max(kindWidth, std::min<size_t>(f.kind.size(), 48));
    }
    for (const engine::FieldInfo& f : t.fields) {
        if (f.value.empty())
            std::printf("  %-*s  %s\n", static_cast<int>(pathWidth), f.path.c_str(), f.kind.c_str());
        else
            std::printf("  %-*s  %-*s  %s\n", static_cast<int>(pathWidth), f.path.c_str(),
                        static_cast<int>(kindWidth), f.kind.c_str(), f.value.c_str());
    }
}

}  // namespace

int RunFields(const Options& options) {
    engine::Log::SetEcho(false);
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    const std::vector<engine::TypeInfo> types = engine::DescribeRegisteredTypes();
    const std::string asked = options.paths.empty() ? std::string() : options.paths[0];
    // Puts the blank line between types, but not before the first, and tells after the loop
    // whether anything matched.
    bool any = false;
    for (const engine::TypeInfo& t : types) {
        if (!asked.empty() && !Matches(t.name, asked)) continue;
        if (any) std::printf("\n");
        Print(t);
        any = true;
    }
    if (!any) {
        std::fprintf(
            stderr,
            "vellicor: no registered component or data-asset type \"%s\" (vellicor fields lists them)\n",
            asked.c_str());
        return 1;
    }
    return 0;
}

}  // namespace app
