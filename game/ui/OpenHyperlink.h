#pragma once

#include <string_view>

#include "engine/core/Behaviour.h"

namespace engine {
struct PointerEvent;
}

namespace Vellicor {

// Opens the link of its object's text label that the pointer clicks. Link identifiers are web
// addresses written in the label's text; only http and https ones are opened.
class OpenHyperlink : public engine::Behaviour {
    ENGINE_COMPONENT(OpenHyperlink, "Vellicor::OpenHyperlink")
  public:
    // Listens to the interface system's pointer clicks on its object.
    void Awake() override;
    void OnPointerClick(const engine::PointerEvent& event);

    // The identifier starts with http:// or https:// (either case).
    static bool IsWebAddress(std::string_view id);
};

}  // namespace Vellicor
