// Store files from outside (damaged, edited, another program's): opened, read the way the game
// reads its progress, written and read back.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/store/KeyValueStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

const std::filesystem::path& StoreFile() {
    // In memory-backed storage when there is some: every write of the store is synced.
    static const std::filesystem::path file =
        std::filesystem::is_directory("/dev/shm")
            ? std::filesystem::path("/dev/shm") / ("vellicor-fuzz-store-" + std::to_string(getpid()) + ".db")
            : fuzz::ContentCopy() / "Fuzz" / "store.db";
    return file;
}

// With VELLICOR_FUZZ_SEEDS set to a folder, writes a few real store files there as seeds.
void WriteSeeds() {
    const char* dir = std::getenv("VELLICOR_FUZZ_SEEDS");
    if (!dir) return;
    for (int n = 0; n < 3; ++n) {
        const std::filesystem::path path =
            std::filesystem::path(dir) / ("store-" + std::to_string(n) + ".db");
        std::filesystem::remove(path);
        {
            engine::KeyValueStore store = engine::KeyValueStore::OpenFile(path);
            store.SetInt("LevelIndex", n * 7);
            store.SetString("CoinsOwned", std::to_string(n * 1000 + 5));
            if (n == 2) store.SetString("CoinsOwned.unreadable", "12abc");
        }
        // The store runs in WAL mode; the seed is the checkpointed main file.
        std::filesystem::remove(path.string() + "-wal");
        std::filesystem::remove(path.string() + "-shm");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Prepare();
    // Made before the handler is registered, so it is still alive when the handler runs.
    (void)StoreFile();
    std::atexit([] {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(StoreFile().string() + suffix, ignored);
    });
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare();
    fuzz::Reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(StoreFile().string() + suffix);
    std::ofstream(StoreFile(), std::ios::binary) << std::string(reinterpret_cast<const char*>(data), size);
    engine::KeyValueStore store = engine::KeyValueStore::OpenFile(StoreFile());
    for (const char* key : {"LevelIndex", "CoinsOwned", "CoinsOwned.unreadable"}) {
        (void)store.KindOf(key);
        (void)store.Describe(key);
        (void)store.GetInt(key, 0);
        (void)store.GetInt64(key, 0);
        (void)store.GetString(key, "");
        (void)store.HasKey(key);
    }
    (void)store.KeepUnusable("CoinsOwned");
    store.SetInt("LevelIndex", 3);
    store.SetString("CoinsOwned", "42");
    if (store.IsPersistent() && (store.GetInt("LevelIndex") != 3 || store.GetString("CoinsOwned") != "42"))
        abort();
    store.DeleteKey("LevelIndex");
    return 0;
}
