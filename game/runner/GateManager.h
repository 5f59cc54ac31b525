#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

class Gate;

// A pair of gates; the correct one lands on either side by a coin toss.
class GateManager : public engine::Behaviour {
    ENGINE_COMPONENT(GateManager, "Vellicor::GateManager")
  public:
    GateManager();
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;

    void InitGates();
    void DisableGates();

    Gate* CorrectGate() const { return _correctGate.Get(); }
    Gate* IncorrectGate() const { return _incorrectGate.Get(); }

    // Pairs closer than this stand in each other's way.
    static constexpr float kMinPairSpacing = 3.0f;

  private:
    void SwapGatePositions();
    // Reports every pair found before this one that stands too close to it.
    void ReportOverlaps() const;

    engine::Ref<Gate> _correctGate;
    engine::Ref<Gate> _incorrectGate;
};

}  // namespace Vellicor
