#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"
#include "engine/store/StoreFile.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

// Opening a store: the file's checks before anything is written to it, the fallbacks when it
// cannot be used, and where the file lives on each platform.

namespace engine {

using namespace store;

namespace {

// Where the file persists. On the desktop the file system keeps it. In the browser the page
// keeps the store's folder in its own storage (IndexedDB): the page reads it back before the
// program starts and copies it back after every write (see app/web/pre.js).
#if defined(__EMSCRIPTEN__)
constexpr const char* kPageStoreFolder = "/store";

// Why the page has no storage to keep the folder in (private browsing, node); empty if it has.
EM_JS(void, PageStorageFault, (char* out, int size), { stringToUTF8(Module.storeFault || "", out, size); });
EM_JS(void, CopyStoreToPage, (), {
    if (Module.saveStore) Module.saveStore();
});

std::string StorageFault(const std::filesystem::path& path) {
    if (path.string().rfind(std::string(kPageStoreFolder) + "/", 0) != 0) return {};
    char fault[256] = {};
    PageStorageFault(fault, sizeof fault);
    return fault;
}
void Persist() {
    CopyStoreToPage();
}
#else
std::string StorageFault(const std::filesystem::path&) {
    return {};
}
void Persist() {}
#endif

}  // namespace

// After each write: the file is where it persists (in the browser, once copied out).
void KeyValueStore::Impl::Written() const {
    if (persistent) Persist();
}

// Runs one statement (no parameters) and returns the first column of its first row.
std::optional<std::string> KeyValueStore::Impl::Exec(const char* sql, std::string* fault) {
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> result;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *fault = Fault();
        return std::nullopt;
    }
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result = text ? reinterpret_cast<const char*>(text) : "";
    } else if (rc == SQLITE_DONE) {
        result = "";
    } else {
        *fault = Fault();
    }
    sqlite3_finalize(statement);
    return result;
}

std::unique_ptr<KeyValueStore::Impl> KeyValueStore::Impl::InMemory(std::string source) {
    auto impl = std::make_unique<Impl>();
    impl->source = std::move(source);
    if (sqlite3_open_v2(kMemorySource, &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        impl->Setup()) {
        // Only reachable when out of memory; the store then answers defaults and ignores writes.
        Log::Error("store " + impl->source + ": cannot create an in-memory database: " + impl->Fault());
    }
    return impl;
}

// Prepares the connection; on failure returns the fault without having written to the file.
std::optional<Failure> KeyValueStore::Impl::Setup() {
    std::string fault;
    // Another program holding the file (a second copy of the game) is waited for, up to
    // 2 s, and said once; a write still locked out then waits with the unsaved ones.
    sqlite3_busy_handler(db, &Impl::Busy, this);
    // The file comes from outside: its schema may call no functions with side effects.
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (persistent) {
        // Read-only checks first: a damaged or foreign file must be left as it is. The full
        // check: an index that lost rows (which the quick one misses) would make writes
        // read back as older values.
        std::optional<std::string> check = Exec("PRAGMA integrity_check(1)", &fault);
        if (!check) return Failure{fault};
        if (*check != "ok") {
            for (char& c : *check)
                if (c == '\n') c = ' ';
            return Failure{"damaged database (" + *check + ")"};
        }
        // Another program's database is not ours to add tables to.
        std::optional<std::string> foreign = Exec(
            "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table') AND NOT EXISTS "
            "(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'entries')",
            &fault);
        if (!foreign) return Failure{fault};
        if (*foreign == "1") return Failure{"not a store file (it has other tables and no 'entries')"};
        std::optional<std::string> existing =
            Exec("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries'", &fault);
        if (!existing) return Failure{fault};
        if (*existing != "0" && !Exec("SELECT key, kind, value FROM entries LIMIT 0", &fault))
            return Failure{"not a store file (" + fault + ")"};
        // Only the table this store makes, exactly: another key column, a trigger or a view
        // would make a write read back as something else.
        std::optional<std::string> odd = Exec(
            "SELECT type || ' ' || name FROM sqlite_master WHERE NOT ((type = 'table' AND name = "
            "'entries' AND sql = 'CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
            "NULL, value)') OR (type = 'index' AND name = 'sqlite_autoindex_entries_1' AND sql IS NULL)) "
            "LIMIT 1",
            &fault);
        if (!odd) return Failure{fault};
        if (!odd->empty()) return Failure{"not a store file (it has " + Log::Printable(*odd, 80) + ")"};
        // Known once the first page is read: every write would fail while reads still work.
        if (sqlite3_db_readonly(db, "main") == 1) return Failure{ReadOnlyFault(), true};
        // WAL with full sync: each commit is on disk before the write returns.
        if (!Exec("PRAGMA journal_mode = WAL", &fault)) return Failure{fault};
        if (!Exec("PRAGMA synchronous = FULL", &fault)) return Failure{fault};
    }
    if (!Exec(kCreateTable, &fault)) return Failure{fault};
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&get, "SELECT kind, value FROM entries WHERE key = ?1"},
        {&set, "INSERT OR REPLACE INTO entries (key, kind, value) VALUES (?1, ?2, ?3)"},
        {&has, "SELECT 1 FROM entries WHERE key = ?1"},
        {&erase, "DELETE FROM entries WHERE key = ?1"},
        {&eraseAll, "DELETE FROM entries"},
    };
    for (auto [statement, sql] : statements)
        if (sqlite3_prepare_v2(db, sql, -1, statement, nullptr) != SQLITE_OK)
            return Failure{"not a store file (" + Fault() + ")"};
    if (persistent)
        if (std::optional<std::string> probe = WriteReadsBack())
            return Failure{"a test write did not read back (" + *probe + ")"};
    return std::nullopt;
}

int KeyValueStore::Impl::Busy(void* self, int count) {
    auto* impl = static_cast<Impl*>(self);
    if (count == 0 && !impl->lockReported) {
        impl->lockReported = true;
        Log::Warning("store " + impl->source +
                     ": the file is locked by another program (a second copy of the game?); waiting up "
                     "to 2 s for it each time");
    }
    if (count * kBusyStepMs >= kBusyWaitMs) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyStepMs));
    return 1;
}

// Why SQLite opened the file for reading only.
std::string KeyValueStore::Impl::ReadOnlyFault() const {
    if (access(source.c_str(), W_OK) != 0) return "it is read-only (no permission to write it)";
    // Byte 18 of the header: the file format a writer must know; above 2 is a later one.
    unsigned char header[19] = {};
    if (FILE* file = std::fopen(source.c_str(), "rb")) {
        const size_t got = std::fread(header, 1, sizeof header, file);
        std::fclose(file);
        if (got == sizeof header && header[18] > 2)
            return "it is read-only to this program (its header asks for a newer format to write it: "
                   "write version " +
                   std::to_string(header[18]) + ", where 1 and 2 are known)";
    }
    return "it is read-only (SQLite opened it for reading only)";
}

// Writes a value under a key no one uses, reads it back and undoes the write: an opened
// store must keep what it is given. Returns the fault, if any. A whole transaction rolled
// back, never a savepoint released: releasing commits, and on a file whose header holds a
// page count out of step with the file (which SQLite otherwise ignores) that commit left the
// file unreadable.
std::optional<std::string> KeyValueStore::Impl::WriteReadsBack() {
    std::string fault;
    if (!Exec("BEGIN IMMEDIATE", &fault)) return fault;
    constexpr std::string_view kProbeKey = "\x01store write check";
    constexpr sqlite3_int64 kProbeValue = 0x5EED;
    std::optional<std::string> result;
    sqlite3_bind_text64(set, 1, kProbeKey.data(), kProbeKey.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_int(set, 2, kKindInt);
    sqlite3_bind_int64(set, 3, kProbeValue);
    if (sqlite3_step(set) != SQLITE_DONE) result = Fault();
    sqlite3_reset(set);
    sqlite3_clear_bindings(set);
    if (!result) {
        sqlite3_bind_text64(get, 1, kProbeKey.data(), kProbeKey.size(), SQLITE_STATIC, SQLITE_UTF8);
        const int rc = sqlite3_step(get);
        if (rc != SQLITE_ROW)
            result = rc == SQLITE_DONE ? "the value is missing" : Fault();
        else if (sqlite3_column_int(get, 0) != kKindInt || sqlite3_column_type(get, 1) != SQLITE_INTEGER ||
                 sqlite3_column_int64(get, 1) != kProbeValue)
            result = "another value came back";
        sqlite3_reset(get);
        sqlite3_clear_bindings(get);
    }
    if (!Exec("ROLLBACK", &fault)) result = result.value_or(fault);
    return result;
}

// Copies every entry of `from` (a read-only store file) into this store, exactly as stored.
void KeyValueStore::Impl::CopyEntries(sqlite3* from) {
    sqlite3_stmt* rows = nullptr;
    if (!set ||
        sqlite3_prepare_v2(from, "SELECT key, kind, value FROM entries", -1, &rows, nullptr) != SQLITE_OK) {
        Log::Error("store " + source + ": cannot read its values: " + sqlite3_errmsg(from));
        sqlite3_finalize(rows);
        return;
    }
    int rc;
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column)
            sqlite3_bind_value(set, column + 1, sqlite3_column_value(rows, column));
        sqlite3_step(set);
        sqlite3_reset(set);
        sqlite3_clear_bindings(set);
    }
    if (rc != SQLITE_DONE)
        Log::Error("store " + source + ": cannot read all its values: " + sqlite3_errmsg(from));
    sqlite3_finalize(rows);
}

KeyValueStore::KeyValueStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyValueStore::KeyValueStore(KeyValueStore&&) noexcept = default;
KeyValueStore& KeyValueStore::operator=(KeyValueStore&&) noexcept = default;
KeyValueStore::~KeyValueStore() = default;

KeyValueStore KeyValueStore::OpenInMemory() {
    return KeyValueStore(Impl::InMemory(kMemorySource));
}

KeyValueStore KeyValueStore::OpenFile(const std::filesystem::path& path) {
    const std::string source = path.string();
    if (const std::string lost = StorageFault(path); !lost.empty()) {
        Log::Warning("store " + source + ": progress cannot be kept in this browser (" + lost +
                     "); this visit is played in memory only.");
        return KeyValueStore(Impl::InMemory(source));
    }
    std::string fault;
    if (path.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error) fault = "cannot create folder " + path.parent_path().string() + ": " + error.message();
    }
    if (fault.empty()) {
        auto impl = std::make_unique<Impl>();
        impl->source = source;
        impl->persistent = true;
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        std::error_code ignored;
        const bool hadSideFiles = std::filesystem::exists(source + "-wal", ignored) ||
                                  std::filesystem::exists(source + "-shm", ignored);
        if (sqlite3_open_v2(source.c_str(), &impl->db, flags, nullptr) != SQLITE_OK) {
            fault = impl->Fault();
        } else if (std::optional<Failure> failure = impl->Setup()) {
            fault = failure->fault;
            if (failure->readOnly) {
                // The player's progress is still there to play on; only this session's changes
                // cannot be kept.
                Log::Error(
                    "store " + source + ": cannot write the file: " + fault +
                    ". Its values are used as they stand, the file is left untouched and values set in "
                    "this session are kept in memory only.");
                std::unique_ptr<Impl> memory = Impl::InMemory(source);
                memory->CopyEntries(impl->db);
                impl.reset();
                // Reading a WAL file made its side files, which a reader cannot remove on close.
                if (!hadSideFiles && std::filesystem::file_size(source + "-wal", ignored) == 0) {
                    std::filesystem::remove(source + "-wal", ignored);
                    std::filesystem::remove(source + "-shm", ignored);
                }
                return KeyValueStore(std::move(memory));
            }
        } else {
            return KeyValueStore(std::move(impl));
        }
    }
    Log::Error("store " + source + ": cannot use the file: " + fault +
               ". The file is left untouched; values set in this session are kept in memory only.");
    return KeyValueStore(Impl::InMemory(source));
}

std::filesystem::path KeyValueStore::DefaultPath() {
#if defined(__EMSCRIPTEN__)
    return std::filesystem::path(kPageStoreFolder) / "store.db";
#endif
    // Relative XDG paths are to be ignored.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return std::filesystem::path(dataHome) / "vellicor" / "store.db";
    const char* home = std::getenv("HOME");
    if (!home || home[0] == '\0') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] == '\0') {
        Log::Warning("store: no home folder found; using the current folder");
        return std::filesystem::path("vellicor") / "store.db";
    }
    return std::filesystem::path(home) / ".local" / "share" / "vellicor" / "store.db";
}

}  // namespace engine
