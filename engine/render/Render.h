#pragma once
// What is drawn: plain state the game reads and writes, drawn by the renderer when there is a
// window. Cameras, materials and renderers, particle effects and trails, animators, and the
// interface (canvases, anchored elements, images, sliders, text labels, canvas groups, buttons)
// with its pointer hit test; the tweens of all these, and the TweenAnimation component.

#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Effects.h"
#include "engine/render/Font.h"
#include "engine/render/Interface.h"
#include "engine/render/InterfaceSystem.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTweens.h"
#include "engine/render/Renderers.h"
#include "engine/render/TextLabel.h"
#include "engine/render/TweenAnimation.h"
