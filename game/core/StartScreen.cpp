#include "game/core/StartScreen.h"

#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Interface.h"
#include "engine/render/InterfaceSystem.h"
#include "game/common/GameSounds.h"

namespace Vellicor {

void StartScreen::Fields(engine::FieldVisitor& v) {
    v("_onStart", _onStart);
    v("_startControls", _startControls);
}

void StartScreen::Update() {
    if (!GetWorld().GetInput().PointerDown() || PressIsForAnotherControl()) return;
    Begin();
}

void StartScreen::Begin() {
    if (_begun) return;
    _begun = true;
    GameSounds::Play(Cue::Button, 1.0f);  // the press a button would answer with
    _onStart.Invoke();
}

// A press on a control of this screen other than its start controls (the about link, the
// speaker) belongs to that control.
bool StartScreen::PressIsForAnotherControl() const {
    engine::World& world = GetWorld();
    const std::vector<engine::SceneObject*> hits =
        engine::InterfaceSystem::Of(world).HitTest(world.GetInput().PointerPosition());
    if (hits.empty()) return false;
    for (engine::SceneNode* n = &hits.front()->Node(); n; n = n->Parent()) {
        engine::SceneObject& o = n->Object();
        if (!o.GetComponent<engine::Button>() && !o.GetComponent<engine::PointerListener>()) continue;
        for (const auto& start : _startControls)
            if (start.Get() == &o) return false;
        return n->IsChildOf(Node());
    }
    return false;
}

}  // namespace Vellicor
