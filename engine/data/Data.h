#pragma once
// The data layer: the JSON field visitor, the component and data asset registries, resources,
// templates (built by World::Instantiate), scenes and Clone. Content format: docs/content.md.

#include "engine/core/DataAsset.h"
#include "engine/core/FieldVisitor.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/Scenes.h"
#include "engine/data/Template.h"
