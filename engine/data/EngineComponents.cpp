// Every component and data asset type the engine's facilities define, by its data name.
// A facility that adds a type adds its Register call here.

#include "engine/audio/Audio.h"
#include "engine/core/ActiveSwitch.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/SplineGeometry.h"
#include "engine/physics/Physics.h"
#include "engine/render/CameraDepth.h"
#include "engine/render/Render.h"
#include "engine/render/TweenAnimation.h"
#include "engine/spline/Spline.h"
#include "engine/spline/SplinePlacement.h"

namespace engine {

void RegisterEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;

    // engine/core
    ComponentRegistry::Register<ActiveSwitch>();

    // engine/audio
    DataAssetRegistry::Register<Sound>();
    DataAssetRegistry::Register<Music>();

    // engine/physics
    ComponentRegistry::Register<BoxCollider>();
    ComponentRegistry::Register<SphereCollider>();
    ComponentRegistry::Register<CapsuleCollider>();
    ComponentRegistry::Register<RigidBody>();
    ComponentRegistry::Register<Joint>();

    // engine/spline
    ComponentRegistry::Register<Spline>();
    ComponentRegistry::Register<SplineFollower>();
    ComponentRegistry::Register<SplinePlacement>();

    // engine/data: geometry built along a spline at load
    ComponentRegistry::Register<SplineGeometry>();

    // engine/tween
    ComponentRegistry::Register<TweenAnimation>();

    // engine/render: what is drawn
    ComponentRegistry::Register<Camera>();
    ComponentRegistry::Register<CameraDepth>();
    ComponentRegistry::Register<MeshRenderer>();
    ComponentRegistry::Register<SpriteRenderer>();
    ComponentRegistry::Register<ParticleEffect>();
    ComponentRegistry::Register<Trail>();
    ComponentRegistry::Register<Animator>();
    DataAssetRegistry::Register<Material>();
    DataAssetRegistry::Register<AnimationSet>();

    // engine/render: the interface
    ComponentRegistry::Register<Canvas>();
    ComponentRegistry::Register<RectNode>();
    ComponentRegistry::Register<CanvasGroup>();
    ComponentRegistry::Register<Image>();
    ComponentRegistry::Register<Slider>();
    ComponentRegistry::Register<TextLabel>();
    ComponentRegistry::Register<PointerListener>();
    ComponentRegistry::Register<Button>();
}

}  // namespace engine
