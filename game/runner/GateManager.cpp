/*
 * Places a pair of gates at random and closes both together. Start tosses for the sides;
 * DisableGates later marks both inactive and hides the pair, so that one pass spends both.
 */
#include "game/runner/GateManager.h"

#include "engine/core/SceneObject.h"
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
    InitGates();
}

void GateManager::InitGates() {
    // Each call tosses again from where the gates stand now.
    if (Utils::HasPercentChance(50)) SwapGatePositions();
}

void GateManager::SwapGatePositions() {
    Gate* correct = _correctGate.Get();
    Gate* incorrect = _incorrectGate.Get();
    if (!correct || !incorrect) return;
    // Kept because the next line overwrites it; rotations are not swapped.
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
