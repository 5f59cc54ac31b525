#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace Vellicor {

// How the end screens look for the kind of level that carries one (on its HUD): the title over
// the banner and the banner's colour, for a win and for a loss, and whether a win shows the
// score multiplier the run reached. An empty title or a clear colour keeps the screen's own.
class EndScreenLook : public engine::Component {
    ENGINE_COMPONENT(EndScreenLook, "Vellicor::EndScreenLook")
  public:
    void Fields(engine::FieldVisitor& v) override;

    std::string winTitle;
    std::string loseTitle;
    engine::Color winColor = engine::Color::Clear();
    engine::Color loseColor = engine::Color::Clear();
    bool showMultiplier = false;
};

}  // namespace Vellicor
