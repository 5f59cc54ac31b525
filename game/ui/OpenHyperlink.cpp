/*
 * Opens a web page when a link inside a text label is clicked. Awake subscribes to the pointer
 * listener on its own object; a click then goes to OnPointerClick, which finds the link under the
 * pointer, checks its identifier with IsWebAddress and hands it to the engine. A click that hits
 * no link is dropped silently, while a missing label or another kind of address leaves a warning.
 */
#include "game/ui/OpenHyperlink.h"

#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Interface.h"
#include "engine/render/TextLabel.h"
#include "engine/services/Url.h"

namespace Vellicor {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool OpenHyperlink::IsWebAddress(std::string_view id) {
    return StartsWithNoCase(id, "http://") || StartsWithNoCase(id, "https://");
}

void OpenHyperlink::Awake() {
    engine::PointerListener* listener = Object().GetComponent<engine::PointerListener>();
    if (!listener) listener = &Object().AddComponent<engine::PointerListener>();
    // The handler is not removed here, so it tests its reference before each call.
    listener->onPointerClick.push_back(
        [self = engine::Ref<OpenHyperlink>(this)](const engine::PointerEvent& e) {
            if (self) self->OnPointerClick(e);
        });
}

void OpenHyperlink::OnPointerClick(const engine::PointerEvent& event) {
    if (!IsActiveAndEnabled()) return;
    const std::string who = MessagePrefix();
    const engine::TextLabel* label = Object().GetComponent<engine::TextLabel>();
    if (!label) {
        engine::Log::Warning(who + "no TextLabel on the object; nothing to open");
        return;
    }
    // A screen-space label: the hit test needs no camera.
    const int index = label->FindIntersectingLink(event.position);
    const auto& links = label->Links();
    // The sign is tested first, so the cast to size_t never sees a negative index.
    if (index < 0 || static_cast<size_t>(index) >= links.size()) return;
    const std::string& id = links[static_cast<size_t>(index)].id;
    if (!IsWebAddress(id)) {
        engine::Log::Warning(who + "link \"" + engine::Log::Printable(id, 120) +
                             "\" is not an http or https address; not opened");
        return;
    }
    // OpenUrl checks the address further and starts the browser without a shell.
    engine::OpenUrl(id);
}

}  // namespace Vellicor
