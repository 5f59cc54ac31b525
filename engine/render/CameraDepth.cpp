/*
 * Reads or writes the renderDepth field, and scans a camera's object for depth requests, where one
 * active component with the flag applied is enough.
 */
#include "engine/render/CameraDepth.h"

#include "engine/core/FieldVisitor.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"

namespace engine {

void CameraDepth::Fields(FieldVisitor& v) {
    v("renderDepth", renderDepth);
}

bool CameraDepth::RendersDepth(const Camera& camera) {
    for (const CameraDepth* depth : camera.Object().GetComponents<CameraDepth>())
        if (depth->IsActiveAndEnabled() && depth->AppliedRenderDepth()) return true;
    return false;
}

}  // namespace engine
