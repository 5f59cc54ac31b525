/*
 * Holds one slider reference and exposes it to the field visitor.
 */
#include "game/shooter/EnemyHealthSlider.h"

#include "engine/render/Interface.h"

void EnemyHealthSlider::Fields(engine::FieldVisitor& v) {
    v("_enemySlider", _enemySlider);
}
