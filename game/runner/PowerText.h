#pragma once

#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/core/Types.h"

namespace engine {
class TextLabel;
}

namespace Vellicor {

// A floating "+N" / "-N" that rises or sinks, fades and removes itself.
class PowerText : public engine::Behaviour {
    ENGINE_COMPONENT(PowerText, "Vellicor::PowerText")
  public:
    static constexpr float kMoveSeconds = 0.65f;
    static constexpr float kFadeSeconds = 0.6f;

    void Fields(engine::FieldVisitor& v) override;
    void ShowPower(float amount);

    // "+10", "2.5", "-3", "0": a gain carries a plus sign, numbers their shortest form.
    static std::string FormatPower(float amount);

  private:
    engine::Ref<engine::TextLabel> _text;
    engine::Color _positiveColor{0, 1, 0, 1};
    engine::Color _negativeColor{1, 0, 0, 1};
    // Optional: the same text drawn dark just behind, so the number reads on a light track.
    engine::Ref<engine::TextLabel> _shadow;
};

}  // namespace Vellicor
