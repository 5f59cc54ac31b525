#pragma once
// The data layer: fields, the component and data asset registries, resources, templates,
// scenes, Instantiate and Clone (declared on World). Content format: content/README.md.

#include "engine/core/DataAsset.h"
#include "engine/core/FieldVisitor.h"
#include "engine/data/ComponentRegistry.h"
#include "engine/data/Resources.h"
#include "engine/data/Scenes.h"
#include "engine/data/Template.h"
