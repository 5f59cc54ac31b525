#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class TextLabel;
}

namespace Vellicor {

class GateManager;

// One gate of a pair: passing it changes the runner's power by gatePower, once per pair.
class Gate : public engine::Behaviour {
    ENGINE_COMPONENT(Gate, "Vellicor::Gate")
  public:
    Gate();
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    void ShowInteractionEffect();
    void Disable() { isActive = false; }
    GateManager* Manager() const;

    // "+5", "-3", "0".
    static std::string FormatGatePower(int32_t power);

    int32_t gatePower = 0;
    bool isActive = true;

  private:
    engine::Ref<GateManager> _gateManager;
    engine::Ref<engine::TextLabel> _gateText;
};

}  // namespace Vellicor
