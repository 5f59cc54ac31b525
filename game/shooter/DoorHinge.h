#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

// Swings the two leaves of the end gate open, past their rest angle and back once.
class DoorHinge : public engine::Behaviour {
    ENGINE_COMPONENT(DoorHinge, "DoorHinge")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void OpenDoors();

  private:
    engine::Ref<engine::SceneObject> _doorLeft;
    engine::Ref<engine::SceneObject> _doorRight;
};
