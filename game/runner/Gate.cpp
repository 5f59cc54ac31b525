/*
 * Shows a gate's power as a signed label and, on request, has its manager shut the pair.
 * PlayerController reads gatePower and isActive when the runner touches the gate.
 */
#include "game/runner/Gate.h"

#include "engine/render/TextLabel.h"
#include "game/runner/GateManager.h"

namespace Vellicor {

Gate::Gate() {
    RegisterInvokable("ShowInteractionEffect", [this] { ShowInteractionEffect(); });
    RegisterInvokable("Disable", [this] { Disable(); });
}

void Gate::Fields(engine::FieldVisitor& v) {
    v("_gateManager", _gateManager);
    v("gatePower", gatePower);
    v("_gateText", _gateText);
}

std::string Gate::FormatGatePower(int32_t power) {
    // to_string already writes the minus sign, so a plus is added for positive values alone.
    std::string text = power > 0 ? "+" : "";
    text += std::to_string(power);
    return text;
}

GateManager* Gate::Manager() const {
    return _gateManager.Get();
}

void Gate::Start() {
    if (engine::TextLabel* label = _gateText.Get()) label->SetText(FormatGatePower(gatePower));
}

void Gate::ShowInteractionEffect() {
    if (GateManager* m = _gateManager.Get()) m->DisableGates();
}

}  // namespace Vellicor
