/*
 * Builds the row of score blocks at start-up and holds the nodes and the boss that the runner's
 * finish moves use. Start checks its settings first, then creates the blocks one by one, numbers
 * them from 1 and keeps them in _blocks.
 */
#include "game/runner/FinishSection.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/data/Template.h"
#include "engine/render/Material.h"
#include "game/runner/EnemyController.h"
#include "game/runner/Multiplier.h"

namespace Vellicor {

namespace {
// More blocks than anyone can see behind a boss; a typo in the count must not build a city.
constexpr int32_t kMaxBlocks = 100;
}  // namespace

void FinishSection::Fields(engine::FieldVisitor& v) {
    v("playerRunTarget", playerRunTarget);
    v("playerAttackTarget", playerAttackTarget);
    v("enemy", enemy);
    v("dustPoofVFX", dustPoofVFX);
    v("_multiplierTemplate", _multiplierTemplate);
    v("_multiplierParent", _multiplierParent);
    v("_multiplierCount", _multiplierCount);
    v("_multiplierOffset", _multiplierOffset);
    v("_multiplierMats", _multiplierMats);
}

void FinishSection::Start() {
    const std::string who = MessagePrefix();
    if (_multiplierCount <= 0) return;
    if (!_multiplierTemplate) {
        engine::Log::Error(who + "no _multiplierTemplate; no score blocks built");
        return;
    }
    // The materials are picked with a modulo by the list's size, which an empty list would make a
    // division by zero.
    if (_multiplierMats.empty()) {
        engine::Log::Error(who + "_multiplierMats is empty; no score blocks built");
        return;
    }
    int32_t count = _multiplierCount;
    if (count > kMaxBlocks) {
        engine::Log::Warning(who + "_multiplierCount " + std::to_string(count) + " is more than " +
                             std::to_string(kMaxBlocks) + "; building " + std::to_string(kMaxBlocks));
        count = kMaxBlocks;
    }
    engine::SceneNode* parent = _multiplierParent ? _multiplierParent.Get() : &Node();
    for (int32_t i = 0; i < count; ++i) {
        engine::SceneObject* block = GetWorld().Instantiate(*_multiplierTemplate, parent);
        if (!block) continue;
        // Placed by index: with an offset of 2, x1, x2 and x3 stand at z 0, 2 and 4.
        block->Node().SetLocalPosition(engine::Vec3(0, 0, _multiplierOffset * static_cast<float>(i)));
        std::string name = "x";
        name += std::to_string(i + 1);
        block->SetName(std::move(name));
        Multiplier* m = block->GetComponent<Multiplier>();
        // The same template would fail again for the next block, so one error ends the build.
        if (!m) {
            engine::Log::Error(who + "the block template has no Vellicor::Multiplier on its root");
            GetWorld().Destroy(*block);
            return;
        }
        // Materials repeat when blocks outnumber them: with 3, block x4 (i = 3) gets the first
        // again.
        m->InitMultiplier(this, i + 1, _multiplierMats[static_cast<size_t>(i) % _multiplierMats.size()]);
        _blocks.emplace_back(m);
    }
}

}  // namespace Vellicor
