/*
 * Gives the fuzz targets a known starting state. The first Prepare registers the components,
 * copies the content into a temporary folder and makes that the resource root; later calls return
 * at once. Reset then clears the global engine state left by the previous input.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Data.h"
#include "engine/services/Analytics.h"
#include "engine/store/KeyValueStore.h"
#include "game/GameRegistry.h"

namespace fuzz {

namespace fs = std::filesystem;

const fs::path& ContentCopy() {
    static const fs::path dir = fs::temp_directory_path() / ("vellicor-fuzz-" + std::to_string(getpid()));
    return dir;
}

void Prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Log::SetEcho(std::getenv("VELLICOR_FUZZ_LOG") != nullptr);
    engine::RegisterEngineComponents();
    Vellicor::RegisterGameComponents();
    std::error_code ec;
    fs::remove_all(ContentCopy(), ec);
    fs::copy(VELLICOR_CONTENT_DIR, ContentCopy(), fs::copy_options::recursive, ec);
    fs::create_directories(ContentCopy() / "Fuzz", ec);
    engine::Resources::SetRoot(ContentCopy());
    // ContentCopy has built its static path by now, so that path is destroyed after this handler
    // has run, not before.
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(ContentCopy(), ignored);
    });
}

void Reset() {
    engine::Resources::Clear();
    engine::Log::Clear();
    engine::Analytics::Clear();
    engine::Layers::Reset();
    engine::KeyValueStore::SetCurrent(engine::KeyValueStore::OpenInMemory());
}

}  // namespace fuzz
