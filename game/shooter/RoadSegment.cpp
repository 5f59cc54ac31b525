/*
 * Dresses a chunk of road when it starts and wakes its enemies when the player arrives. Start
 * gathers the building placements, puts a random building on each, then switches the enemies off.
 * OnTriggerEnter switches them on again, and nothing here puts them back to sleep.
 */
#include "game/shooter/RoadSegment.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/data/SplineGeometry.h"
#include "engine/data/Template.h"
#include "engine/physics/Physics.h"
#include "engine/services/Random.h"
#include "engine/spline/Spline.h"
#include "game/common/CollectionsExtensions.h"

namespace Vellicor {

void RoadSegment::Fields(engine::FieldVisitor& v) {
    v("_roadSpline", _roadSpline);
    v("_enemiesList", _enemiesList);
    v("_buildingPlacements", _buildingPlacements);
    v("_buildingTemplates", _buildingTemplates);
    v("_startPoint", _startPoint);
    v("_endPoint", _endPoint);
}

engine::Spline* RoadSegment::getRoadSpline() const {
    if (engine::Spline* spline = _roadSpline.Get()) return spline;
    return Object().GetComponent<engine::Spline>();
}

void RoadSegment::Start() {
    // The object's own spline replaces whatever the field held.
    _roadSpline = Object().GetComponent<engine::Spline>();
    // The bare markers the road's geometry lays beside it are building placements too.
    if (const auto* geometry = Object().GetComponent<engine::SplineGeometry>())
        for (engine::SceneObject* marker : geometry->Markers())
            _buildingPlacements.emplace_back(&marker->Node());
    // Must come after the markers are appended, or they would get no buildings.
    SpawnBuildings();
    setEnemies(false);
}

void RoadSegment::SpawnBuildings() {
    const auto templates = CollectionsExtensions::RemoveNullElements(_buildingTemplates);
    engine::World& world = GetWorld();
    bool warned = false;
    for (const auto& placement : _buildingPlacements) {
        const engine::SceneNode* at = placement.Get();
        if (!at) continue;
        // Checked inside the loop, so a chunk with no usable placement stays silent about missing
        // templates.
        if (templates.empty()) {
            if (!warned)
                engine::Log::Error(MessagePrefix() +
                                   "building placements but no _buildingTemplates; no buildings");
            warned = true;
            return;
        }
        const int index = engine::Random::Range(0, static_cast<int>(templates.size()));
        const engine::Vec3 position = at->Position();
        // The side is judged by world x, not by the spline: x = 12 gives -90 degrees, x = -12
        // gives 90, and 0 counts with the positive side.
        const float yaw = position.x >= 0 ? -90.0f : 90.0f;
        engine::SceneObject* building = world.Instantiate(*templates[static_cast<size_t>(index)], position,
                                                          engine::EulerToQuat({0, yaw, 0}));
        // Drawn before the null check, so each placement uses up two random numbers whether or not
        // its building could be made.
        const float height = static_cast<float>(engine::Random::Range(2, 4));
        if (!building) continue;
        building->Node().SetLocalScale({2, height, 2});
        _buildings.emplace_back(building);
    }
}

// Stores the list with its empty entries dropped, so Enemies() can get shorter after a call.
void RoadSegment::setEnemies(bool active) {
    _enemiesList = CollectionsExtensions::RemoveNullElements(_enemiesList);
    for (const auto& enemy : _enemiesList)
        if (engine::SceneObject* o = enemy.Get()) o->SetActive(active);
}

void RoadSegment::OnTriggerEnter(engine::Collider& other) {
    if (other.Object().CompareTag("Player")) setEnemies(true);
}

}  // namespace Vellicor
