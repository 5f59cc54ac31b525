/*
 * A switch, off by default, decides whether the shared track material scrolls; `startRotation`
 * both starts and stops it.
 */
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"
#include "engine/render/Material.h"

// Scrolls the texture of the tank's tracks while the tank drives.
class RotateWheels : public engine::Behaviour {
    ENGINE_COMPONENT(RotateWheels, "RotateWheels")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Update() override;

    void startRotation(bool rotation) { _startRotating = rotation; }
    bool IsRotating() const { return _startRotating; }

  private:
    engine::Asset<engine::Material> _tankTrackMaterial;

  public:
    // Added per frame, not per second: at 0.1, ten frames move the offset by 1.
    float rotateSpeed = 0.1f;

  private:
    bool _startRotating = false;
};
