#pragma once
// The game as a benchmark plays it: no log echo, an in-memory store, a portrait screen and every
// component registered, reading the given content. When it goes it puts the shipped content and
// the echo back, so a benchmark run after this one reads what it expects whatever this one read.

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/data/Data.h"
#include "engine/services/Platform.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"

namespace bench {

class GameBench {
  public:
    explicit GameBench(const std::filesystem::path& content = VELLICOR_CONTENT_DIR, int width = 1080,
                       int height = 1920) {
        engine::Log::SetEcho(false);
        engine::Resources::SetRoot(content);
        engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
        engine::Screen::SetSize(width, height);
        engine::RegisterEngineComponents();
        Vellicor::RegisterGameComponents();
    }
    ~GameBench() {
        engine::Resources::SetRoot(VELLICOR_CONTENT_DIR);
        engine::Log::SetEcho(true);
    }
    GameBench(const GameBench&) = delete;
    GameBench& operator=(const GameBench&) = delete;
};

}  // namespace bench
