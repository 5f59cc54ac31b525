/*
 * Declares a component that holds a list of scene objects and can deactivate them together; the
 * list is filled through Fields, and empty references are skipped.
 */
#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace Vellicor {

class DividerManager : public engine::Behaviour {
    ENGINE_COMPONENT(DividerManager, "Vellicor::DividerManager")
  public:
    DividerManager();
    void Fields(engine::FieldVisitor& v) override { v("_startColliders", _startColliders); }
    void DisableColliders();

  private:
    std::vector<engine::Ref<engine::SceneObject>> _startColliders;
};

}  // namespace Vellicor
