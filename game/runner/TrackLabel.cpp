#include "game/runner/TrackLabel.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "game/core/GameManager.h"

namespace Vellicor {

namespace {
constexpr float kMinScale = 0.15f;
constexpr float kMaxScale = 2.5f;
}  // namespace

void TrackLabel::Fields(engine::FieldVisitor& v) {
    v("target", target);
    v("offset", offset);
    v("referenceDepth", referenceDepth);
    v("maxDepth", maxDepth);
}

void TrackLabel::LateUpdate() {
    engine::SceneNode* t = target.Get();
    if (!t) return;
    engine::Camera* cam = nullptr;
    GameManager* gm = GameManager::Instance.Get();
    // Once the end screen is up, labels of the world (a block's "x6", a gate's "+5") would show
    // through it and cross its own lines: they go.
    if (gm && gm->levelEnded) {
        Node().SetLocalScale(engine::Vec3(0));
        return;
    }
    if (gm) cam = gm->mainCam.Get();
    if (!cam) cam = engine::Camera::Main(GetWorld());
    if (!cam) return;
    const engine::Vec3 p = cam->WorldToScreenPoint(t->Position() + offset);
    if (p.z <= cam->nearClipPlane || (maxDepth > 0 && p.z > maxDepth)) {
        Node().SetLocalScale(engine::Vec3(0));
        return;
    }
    const float s = referenceDepth > 0 ? std::clamp(referenceDepth / p.z, kMinScale, kMaxScale) : 1.0f;
    Node().SetLocalScale(engine::Vec3(s, s, 1));
    Node().SetPosition(engine::Vec3(p.x, p.y, 0));
}

}  // namespace Vellicor
