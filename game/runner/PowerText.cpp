/*
 * Shows one change of power as a floating text that removes its own object. ShowPower sets the
 * wording, colour and direction from the sign of the amount, then starts the fade and the move
 * together; the end of the move destroys the object, so each instance serves for one number.
 */
#include "game/runner/PowerText.h"

#include "engine/core/NumberText.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/TextLabel.h"

namespace Vellicor {

void PowerText::Fields(engine::FieldVisitor& v) {
    v("_text", _text);
    v("_positiveColor", _positiveColor);
    v("_negativeColor", _negativeColor);
    v("_shadow", _shadow);
}

std::string PowerText::FormatPower(float amount) {
    // Builds a string of one plus sign or of none; a minus comes with the number itself.
    std::string text(amount > 0 ? 1 : 0, '+');
    text += engine::ShortestText(amount);
    return text;
}

void PowerText::ShowPower(float amount) {
    engine::TextLabel* label = _text.Get();
    if (!label) {
        // Without a label no move would start, and the move's end is what removes the object.
        GetWorld().Destroy(Object());
        return;
    }
    label->SetText(FormatPower(amount));
    // The colours come from the template: pure green on the light track can hardly be read.
    label->color = amount > 0 ? _positiveColor : _negativeColor;
    if (engine::TextLabel* shadow = _shadow.Get()) {
        shadow->SetText(label->Text());
        engine::TweenFade(*shadow, 0, kFadeSeconds);
    }
    engine::Ref<engine::SceneObject> self(&Object());
    // Zero is treated like a loss: it sinks in the negative colour. The move outlasts the fade,
    // 0.65 against 0.6 seconds, so the text is already invisible when it is destroyed.
    engine::TweenLocalMoveY(label->Node(), amount > 0 ? 1.0f : -1.0f, kMoveSeconds).OnComplete([self] {
        if (engine::SceneObject* o = self.Get()) o->GetWorld().Destroy(*o);
    });
    engine::TweenFade(*label, 0, kFadeSeconds);
}

}  // namespace Vellicor
