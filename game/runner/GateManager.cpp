/*
 * Sets up a pair of gates at start and retires it as a whole. Start logs the pairs standing too
 * close, then lets chance decide whether the two gates trade places. DisableGates clears both
 * flags and deactivates the pair's own object. Both InitGates and DisableGates are also registered
 * by name for invoking through a string.
 */
#include "game/runner/GateManager.h"

#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "game/common/Utils.h"
#include "game/runner/Gate.h"

namespace Vellicor {

GateManager::GateManager() {
    RegisterInvokable("InitGates", [this] { InitGates(); });
    RegisterInvokable("DisableGates", [this] { DisableGates(); });
}

void GateManager::Fields(engine::FieldVisitor& v) {
    v("_correctGate", _correctGate);
    v("_incorrectGate", _incorrectGate);
}

void GateManager::Start() {
    ReportOverlaps();
    InitGates();
}

void GateManager::ReportOverlaps() const {
    // Each pair is measured against those found before it, so an overlap is told once.
    const engine::Vec3 here = Node().Position();
    for (const GateManager* other : GetWorld().FindComponents<GateManager>()) {
        // With pairs found in the order A, B, C, B checks A, and C checks A and B.
        if (other == this) break;
        const float apart = glm::length(other->Node().Position() - here);
        if (apart >= kMinPairSpacing) continue;
        char metres[32];
        std::snprintf(metres, sizeof metres, "%.2f", static_cast<double>(apart));
        engine::Log::Error(MessagePrefix() + "overlaps the gate pair \"" + other->Object().Name() + "\" (" +
                           metres + " m apart; keep pairs at least " + std::to_string(int(kMinPairSpacing)) +
                           " m apart, or the runner meets both at once)");
    }
}

void GateManager::InitGates() {
    // Each call tosses again from the current positions, so a second swap undoes the first.
    if (Utils::HasPercentChance(50)) SwapGatePositions();
}

void GateManager::SwapGatePositions() {
    Gate* correct = _correctGate.Get();
    Gate* incorrect = _incorrectGate.Get();
    if (!correct || !incorrect) return;
    // Saved before the next line overwrites it; otherwise both gates would end up in one place.
    const engine::Vec3 was = correct->Node().Position();
    correct->Node().SetPosition(incorrect->Node().Position());
    incorrect->Node().SetPosition(was);
}

void GateManager::DisableGates() {
    if (Gate* g = _correctGate.Get()) g->isActive = false;
    if (Gate* g = _incorrectGate.Get()) g->isActive = false;
    Object().SetActive(false);
}

}  // namespace Vellicor
