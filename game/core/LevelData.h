#pragma once

#include "engine/core/DataAsset.h"
#include "engine/core/FieldVisitor.h"

namespace engine {
class Template;
}

namespace Vellicor {

// One level as content: the template object of the whole level, loaded by resource path
// ("Levels/Level_3").
class LevelData : public engine::DataAsset {
    ENGINE_DATA_ASSET(LevelData, "Vellicor::LevelData")
  public:
    void Fields(engine::FieldVisitor& v) override;

    engine::Asset<engine::Template> levelTemplate;
};

}  // namespace Vellicor
