#pragma once

#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Spline;
class Template;
}  // namespace engine

namespace Vellicor {

// One chunk of road: its spline, its road-side buildings and its enemies, which wake when the
// tank drives in. Buildings stand at `_buildingPlacements` and at the bare markers the chunk's
// SplineGeometry lays beside the road, in that order.
class RoadSegment : public engine::Behaviour {
    ENGINE_COMPONENT(RoadSegment, "Vellicor::RoadSegment")
  public:
    void Fields(engine::FieldVisitor& v) override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // Falls back to the chunk's own spline before its start step has refreshed the field.
    engine::Spline* getRoadSpline() const;
    engine::SceneNode* getEndPoint() const { return _endPoint.Get(); }
    const std::vector<engine::Ref<engine::SceneObject>>& Enemies() const { return _enemiesList; }
    const std::vector<engine::Ref<engine::SceneObject>>& Buildings() const { return _buildings; }

  private:
    void SpawnBuildings();
    void setEnemies(bool active);

    engine::Ref<engine::Spline> _roadSpline;
    std::vector<engine::Ref<engine::SceneObject>> _enemiesList;
    std::vector<engine::Ref<engine::SceneNode>> _buildingPlacements;
    std::vector<engine::Asset<engine::Template>> _buildingTemplates;
    engine::Ref<engine::SceneNode> _startPoint;
    engine::Ref<engine::SceneNode> _endPoint;
    std::vector<engine::Ref<engine::SceneObject>> _buildings;
};

}  // namespace Vellicor
