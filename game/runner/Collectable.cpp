/*
 * Sets up a pickup's look and sign at start-up and removes it, with a parting effect, once taken.
 * Start reads isPositive, canRotate and itemIndex, so whoever places the pickup must fill them in
 * before it runs. PlayerController then reads powerModifier on contact and calls
 * ShowInteractionEffect.
 */
#include "game/runner/Collectable.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Effects.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "engine/render/TweenAnimation.h"
#include "engine/services/Random.h"

namespace Vellicor {

void Collectable::ItemFX::Fields(engine::FieldVisitor& v) {
    v("ringRenderers", ringRenderers);
    v("particleEffects", particleEffects);
}

void Collectable::Fields(engine::FieldVisitor& v) {
    CollectableBase::Fields(v);
    v("isPositive", isPositive);
    v("canRotate", canRotate);
    v("rotationTween", rotationTween);
    v("_positiveItems", _positiveItems);
    v("_negativeItems", _negativeItems);
    v("itemIndex", itemIndex);
    v("_fxObject", _fxObject);
    v("_positiveFXColor", _positiveFXColor);
    v("_negativeFXColor", _negativeFXColor);
    v("_interactionFX", _interactionFX);
}

void Collectable::Start() {
    if (!canRotate)
        if (engine::TweenAnimation* spin = rotationTween.Get()) spin->Kill();
    // Both lists are hidden first, so whatever the template left visible, one model at most ends
    // up shown.
    for (const auto& o : _positiveItems)
        if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
    for (const auto& o : _negativeItems)
        if (engine::SceneObject* obj = o.Get()) obj->SetActive(false);
    const auto& list = isPositive ? _positiveItems : _negativeItems;
    const int count = static_cast<int>(list.size());
    // Drawn every time, so the global sequence moves the same way whichever model is asked for.
    const int r = engine::Random::Range(0, count);
    // An itemIndex outside the list falls back to the draw: with 3 models, 2 shows the third,
    // while -1 or 3 shows model r. An empty list shows nothing.
    _shownItem = itemIndex != -1 && itemIndex >= 0 && itemIndex < count ? itemIndex : r;
    if (_shownItem >= 0 && _shownItem < count)
        if (engine::SceneObject* shown = list[static_cast<size_t>(_shownItem)].Get()) shown->SetActive(true);
    const engine::Color tint = isPositive ? _positiveFXColor : _negativeFXColor;
    for (const auto& r2 : _fxObject.ringRenderers)
        if (engine::Renderer* renderer = r2.Get()) renderer->GetMaterial()->SetColor(tint);
    for (const auto& p : _fxObject.particleEffects)
        if (engine::ParticleEffect* effect = p.Get()) effect->startColor = tint;
    // Losses are entered as positive amounts: 5 becomes -5 here. A second run would turn it back
    // into a gain.
    if (!isPositive) powerModifier = -powerModifier;
}

void Collectable::ShowInteractionEffect() {
    if (engine::SceneObject* fx = _interactionFX.Get()) {
        // Unhooked before the pickup is destroyed, as a child would go with it.
        fx->Node().SetParent(nullptr, true);
        fx->SetActive(true);
        // The effect outlives the pickup but not the level.
        GetWorld().Destroy(*fx, 2.0);
    }
    GetWorld().Destroy(Object());
}

}  // namespace Vellicor
