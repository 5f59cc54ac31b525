/*
 * Exposes a level's template reference to field visitors by name.
 */
#include "game/core/LevelData.h"

#include "engine/data/Template.h"

namespace Vellicor {

void LevelData::Fields(engine::FieldVisitor& v) {
    v("levelTemplate", levelTemplate);
}

}  // namespace Vellicor
