#include "game/shooter/MoveTrain.h"

#include "engine/core/World.h"

void MoveTrain::Fields(engine::FieldVisitor& v) {
    v("_speed", _speed);
}

void MoveTrain::Update() {
    // The world forward taken as a local offset: turned once more by the node's own rotation.
    const engine::Vec3 v = -Node().Forward() * _speed * GetWorld().GetClock().deltaTime;
    Node().Translate(v, engine::Space::Self);
}
