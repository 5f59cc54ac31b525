#include "engine/store/KeyValueStore.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

namespace engine {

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

constexpr const char* kMemorySource = ":memory:";
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

// The value column has no declared type, so SQLite keeps each value exactly as bound.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

struct Failure {
    std::string fault;
    // The file is a sound store this process may only read: its values are still the player's.
    bool readOnly = false;
};

// One stored entry, as the file holds it.
struct Row {
    int kind = -1;
    int storage = SQLITE_NULL;  // SQLite's storage class of the value
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string bytes;  // texts and blobs
};

}  // namespace

struct KeyValueStore::Impl {
    sqlite3* db = nullptr;
    std::string source;
    bool persistent = false;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    sqlite3_stmt* has = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* eraseAll = nullptr;
    // Faults already reported, so a value read every frame is reported once.
    std::set<std::string> reported;
    // Values set this session that the file does not hold yet (a write failed: a full disk, a
    // lock held too long); null: deleted. Reads see them, so the session plays on with its own
    // values, and each later write tries to save them first.
    std::map<std::string, std::optional<Row>, std::less<>> unsaved;
    bool unsavedDeleteAll = false;  // DeleteAll failed: every key not in `unsaved` is gone
    bool lockReported = false;

    ~Impl() {
        for (sqlite3_stmt* statement : {get, set, has, erase, eraseAll})
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // The key's entry; nullopt when missing or on a failure (reported).
    std::optional<Row> ReadRow(std::string_view key);

    std::string Fault() const { return db ? sqlite3_errmsg(db) : "out of memory"; }

    // After each write: the file is where it persists (in the browser, once copied out).
    void Written() const {
        if (persistent) Persist();
    }

    // `fault` names the kind of fault; the same fault on the same key is reported once.
    void Report(LogLevel level, std::string_view key, std::string_view fault, const std::string& text) {
        if (reported.insert(std::string(fault) + '\n' + std::string(key)).second)
            Log::Write(level, "store " + source + ": " + text);
    }

    void ReportFailure(std::string_view what, std::string_view key) {
        Report(LogLevel::Error, key, std::string(what) + Fault(),
               std::string(what) + " of key '" + std::string(key) + "' failed: " + Fault());
    }

    // Runs one statement (no parameters) and returns the first column of its first row.
    std::optional<std::string> Exec(const char* sql, std::string* fault) {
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

    static std::unique_ptr<Impl> InMemory(std::string source) {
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
    std::optional<Failure> Setup() {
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

    static constexpr int kBusyWaitMs = 2000;
    static constexpr int kBusyStepMs = 20;
    static int Busy(void* self, int count) {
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

    // Writes a row (or deletes the key: null) through the cached statements; false on failure.
    bool Put(std::string_view key, const std::optional<Row>& row);
    // A write of this session: saves what earlier failed first, then this one, in one
    // transaction; on failure all of it is kept unsaved (and said once).
    void Write(std::string_view key, std::optional<Row> row);
    // Tries to save the unsaved values; true when none is left.
    bool SaveUnsaved();
    void ReportUnsaved(std::string_view key);

    // Why SQLite opened the file for reading only.
    std::string ReadOnlyFault() const {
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
    std::optional<std::string> WriteReadsBack() {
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
            else if (sqlite3_column_int(get, 0) != kKindInt ||
                     sqlite3_column_type(get, 1) != SQLITE_INTEGER ||
                     sqlite3_column_int64(get, 1) != kProbeValue)
                result = "another value came back";
            sqlite3_reset(get);
            sqlite3_clear_bindings(get);
        }
        if (!Exec("ROLLBACK", &fault)) result = result.value_or(fault);
        return result;
    }

    // Copies every entry of `from` (a read-only store file) into this store, exactly as stored.
    void CopyEntries(sqlite3* from) {
        sqlite3_stmt* rows = nullptr;
        if (!set || sqlite3_prepare_v2(from, "SELECT key, kind, value FROM entries", -1, &rows, nullptr) !=
                        SQLITE_OK) {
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
};

namespace {

// Resets a cached statement however the call using it ends.
class StatementUse {
  public:
    explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementUse() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

  private:
    sqlite3_stmt* statement_;
};

bool BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

}  // namespace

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

namespace {

std::string ShowKey(std::string_view key) {
    std::string shown(1, '\'');
    shown += Log::Printable(key, 100);
    shown += '\'';
    return shown;
}

std::string DescribeRow(const Row& row) {
    std::string what;
    switch (row.storage) {
        case SQLITE_INTEGER:
            what = "the integer " + std::to_string(row.integer);
            break;
        case SQLITE_FLOAT:
            what = "the real number " + ShortestText(row.real);
            break;
        case SQLITE_TEXT:
            what = "the text \"" + Log::Printable(row.bytes, 60) + "\"";
            break;
        case SQLITE_BLOB:
            what = "a blob of " + std::to_string(row.bytes.size()) +
                   (row.bytes.size() == 1 ? " byte" : " bytes");
            break;
        default:
            what = "no value (NULL)";
            break;
    }
    if (row.kind != kKindInt && row.kind != kKindText) what += " of unknown kind " + std::to_string(row.kind);
    return what;
}

}  // namespace

std::optional<Row> KeyValueStore::Impl::ReadRow(std::string_view key) {
    Impl& impl = *this;
    if (auto it = unsaved.find(key); it != unsaved.end()) return it->second;
    if (unsavedDeleteAll) return std::nullopt;
    if (!impl.get) return std::nullopt;
    StatementUse use(impl.get);
    if (!BindText(impl.get, 1, key)) {
        impl.ReportFailure("reading", key);
        return std::nullopt;
    }
    const int rc = sqlite3_step(impl.get);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) {
        impl.ReportFailure("reading", key);
        return std::nullopt;
    }
    Row row;
    row.kind = sqlite3_column_type(impl.get, 0) == SQLITE_INTEGER ? sqlite3_column_int(impl.get, 0) : -1;
    row.storage = sqlite3_column_type(impl.get, 1);
    if (row.storage == SQLITE_INTEGER) row.integer = sqlite3_column_int64(impl.get, 1);
    if (row.storage == SQLITE_FLOAT) row.real = sqlite3_column_double(impl.get, 1);
    if (row.storage == SQLITE_TEXT || row.storage == SQLITE_BLOB) {
        const void* data = row.storage == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(impl.get, 1))
                               : sqlite3_column_blob(impl.get, 1);
        const int size = sqlite3_column_bytes(impl.get, 1);
        if (data && size > 0) row.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    return row;
}

static KeyValueStore::Kind KindOfRow(const Row& row) {
    if (row.kind == kKindInt && row.storage == SQLITE_INTEGER) return KeyValueStore::Kind::Integer;
    if (row.kind == kKindText && row.storage == SQLITE_TEXT) return KeyValueStore::Kind::Text;
    return KeyValueStore::Kind::Unusable;
}

KeyValueStore::Kind KeyValueStore::KindOf(std::string_view key) const {
    if (!impl_) return Kind::Missing;
    std::optional<Row> row = impl_->ReadRow(key);
    return row ? KindOfRow(*row) : Kind::Missing;
}

std::string KeyValueStore::Describe(std::string_view key) const {
    if (!impl_) return "nothing";
    std::optional<Row> row = impl_->ReadRow(key);
    return row ? DescribeRow(*row) : "nothing";
}

std::string KeyValueStore::KeepUnusable(std::string_view key) {
    if (!impl_ || !impl_->db || !HasKey(key)) return {};
    // A copy made earlier (this session or another) of the same value is reused.
    constexpr int kMaxBackups = 100;
    for (int n = 0; n < kMaxBackups; ++n) {
        std::string backup(key);
        backup += ".unreadable";
        if (n > 0) {
            backup += '.';
            backup += std::to_string(n);
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(impl_->db,
                               "SELECT (SELECT count(*) FROM entries WHERE key = ?2), "
                               "(SELECT a.kind IS b.kind AND a.value IS b.value FROM entries a, entries b "
                               "WHERE a.key = ?1 AND b.key = ?2)",
                               -1, &statement, nullptr) != SQLITE_OK) {
            impl_->ReportFailure("keeping a copy", key);
            return {};
        }
        BindText(statement, 1, key);
        BindText(statement, 2, backup);
        const bool row = sqlite3_step(statement) == SQLITE_ROW;
        const bool taken = row && sqlite3_column_int(statement, 0) > 0;
        const bool same = row && sqlite3_column_int(statement, 1) == 1;
        sqlite3_finalize(statement);
        if (!row) {
            impl_->ReportFailure("keeping a copy", key);
            return {};
        }
        if (same) return backup;
        if (taken) continue;
        statement = nullptr;
        bool ok =
            sqlite3_prepare_v2(impl_->db,
                               "INSERT INTO entries (key, kind, value) SELECT ?2, kind, value FROM entries "
                               "WHERE key = ?1",
                               -1, &statement, nullptr) == SQLITE_OK;
        ok = ok && BindText(statement, 1, key) && BindText(statement, 2, backup) &&
             sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(impl_->db) == 1;
        sqlite3_finalize(statement);
        if (!ok) {
            // Kept with this session's unsaved values, so a later write cannot lose it.
            std::optional<Row> row = impl_->ReadRow(key);
            if (!row) {
                impl_->ReportFailure("keeping a copy", key);
                return {};
            }
            impl_->ReportUnsaved(backup);
            impl_->unsaved.insert_or_assign(backup, std::move(row));
        }
        impl_->Written();
        return backup;
    }
    return {};
}

// The message's tail for a value read as unusable: keeps a copy first.
static std::string KeptOrNot(KeyValueStore& store, std::string_view key) {
    const std::string backup = store.KeepUnusable(key);
    if (backup.empty()) return " (no copy could be kept)";
    return " and keeping the value under " + ShowKey(backup);
}

int KeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    const int64_t value = GetInt64(key, defaultValue);
    if (value >= INT_MIN && value <= INT_MAX) return static_cast<int>(value);
    if (impl_->reported.insert("range\n" + std::string(key)).second)
        Log::Error("store " + impl_->source + ": key " + ShowKey(key) +
                   " holds a corrupt value (the integer " + std::to_string(value) +
                   ", past the 32-bit range this key is read with); using the default " +
                   std::to_string(defaultValue) + KeptOrNot(const_cast<KeyValueStore&>(*this), key));
    return defaultValue;
}

int64_t KeyValueStore::GetInt64(std::string_view key, int64_t defaultValue) const {
    if (!impl_) return defaultValue;
    std::optional<Row> row = impl_->ReadRow(key);
    if (!row) return defaultValue;
    const Kind kind = KindOfRow(*row);
    if (kind == Kind::Integer) return row->integer;
    auto& self = const_cast<KeyValueStore&>(*this);
    const std::string fallback = "; using the default " + std::to_string(defaultValue);
    if (kind == Kind::Text) {
        if (impl_->reported.insert("text as int\n" + std::string(key)).second)
            Log::Warning("store " + impl_->source + ": key " + ShowKey(key) +
                         " holds a text, read as an integer (" + DescribeRow(*row) + ")" + fallback +
                         KeptOrNot(self, key));
        return defaultValue;
    }
    if (impl_->reported.insert("corrupt\n" + std::string(key)).second)
        Log::Error("store " + impl_->source + ": key " + ShowKey(key) + " holds a corrupt value (" +
                   DescribeRow(*row) + ")" + fallback + KeptOrNot(self, key));
    return defaultValue;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    if (!impl_) return std::string(defaultValue);
    std::optional<Row> row = impl_->ReadRow(key);
    if (!row) return std::string(defaultValue);
    const Kind kind = KindOfRow(*row);
    if (kind == Kind::Text) return std::move(row->bytes);
    auto& self = const_cast<KeyValueStore&>(*this);
    const std::string fallback = "; using the default \"" + Log::Printable(defaultValue, 60) + "\"";
    if (kind == Kind::Integer) {
        if (impl_->reported.insert("int as text\n" + std::string(key)).second)
            Log::Warning("store " + impl_->source + ": key " + ShowKey(key) +
                         " holds an integer, read as a text (" + DescribeRow(*row) + ")" + fallback +
                         KeptOrNot(self, key));
        return std::string(defaultValue);
    }
    if (impl_->reported.insert("corrupt\n" + std::string(key)).second)
        Log::Error("store " + impl_->source + ": key " + ShowKey(key) + " holds a corrupt value (" +
                   DescribeRow(*row) + ")" + fallback + KeptOrNot(self, key));
    return std::string(defaultValue);
}

bool KeyValueStore::Impl::Put(std::string_view key, const std::optional<Row>& row) {
    if (!row) {
        if (!erase) return false;
        StatementUse use(erase);
        return BindText(erase, 1, key) && sqlite3_step(erase) == SQLITE_DONE;
    }
    if (!set) return false;
    StatementUse use(set);
    bool ok = BindText(set, 1, key) && sqlite3_bind_int(set, 2, row->kind) == SQLITE_OK;
    if (row->storage == SQLITE_INTEGER)
        ok = ok && sqlite3_bind_int64(set, 3, row->integer) == SQLITE_OK;
    else if (row->storage == SQLITE_FLOAT)
        ok = ok && sqlite3_bind_double(set, 3, row->real) == SQLITE_OK;
    else if (row->storage == SQLITE_TEXT)
        ok = ok && BindText(set, 3, row->bytes);
    else if (row->storage == SQLITE_BLOB)
        ok = ok &&
             sqlite3_bind_blob64(set, 3, row->bytes.data(), row->bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
    return ok && sqlite3_step(set) == SQLITE_DONE;
}

bool KeyValueStore::Impl::SaveUnsaved() {
    if (unsaved.empty() && !unsavedDeleteAll) return true;
    if (!db || !set) return false;
    std::string fault;
    if (!Exec("BEGIN IMMEDIATE", &fault)) return false;
    bool ok = true;
    if (unsavedDeleteAll) {
        StatementUse use(eraseAll);
        ok = sqlite3_step(eraseAll) == SQLITE_DONE;
    }
    for (auto it = unsaved.begin(); ok && it != unsaved.end(); ++it)
        ok = Put(it->first, it->second);
    if (ok && Exec("COMMIT", &fault)) {
        const size_t count = unsaved.size();
        unsaved.clear();
        unsavedDeleteAll = false;
        Log::Info("store " + source + ": saving works again; the " + std::to_string(count) +
                  (count == 1 ? " value" : " values") + " kept unsaved are saved");
        return true;
    }
    Exec("ROLLBACK", &fault);
    return false;
}

void KeyValueStore::Impl::Write(std::string_view key, std::optional<Row> row) {
    if (!db) return;
    if (!unsaved.empty() || unsavedDeleteAll) {
        // Saved together with the earlier ones, so the file never mixes old and new values.
        unsaved.insert_or_assign(std::string(key), std::move(row));
        if (SaveUnsaved())
            Written();
        else
            ReportUnsaved(key);
        return;
    }
    if (Put(key, row)) {
        Written();
        return;
    }
    ReportUnsaved(key);
    unsaved.insert_or_assign(std::string(key), std::move(row));
}

void KeyValueStore::Impl::ReportUnsaved(std::string_view key) {
    // Said once for the session, whatever the key: the values stay in play and each later write
    // tries again.
    Report(LogLevel::Error, "", "unsaved",
           "cannot save progress: writing key " + ShowKey(key) + " failed: " + Fault() +
               ". The values of this session stay in play, and saving is tried again at each later "
               "write.");
}

void KeyValueStore::SetInt(std::string_view key, int value) {
    if (!impl_) return;
    Row row;
    row.kind = kKindInt;
    row.storage = SQLITE_INTEGER;
    row.integer = value;
    impl_->Write(key, std::move(row));
}

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (!impl_) return;
    Row row;
    row.kind = kKindText;
    row.storage = SQLITE_TEXT;
    row.bytes = value;
    impl_->Write(key, std::move(row));
}

bool KeyValueStore::SaveUnsaved() {
    return !impl_ || impl_->SaveUnsaved();
}

std::vector<std::string> KeyValueStore::UnsavedKeys() const {
    std::vector<std::string> keys;
    if (!impl_) return keys;
    for (const auto& [key, row] : impl_->unsaved)
        keys.push_back(key);
    if (impl_->unsavedDeleteAll && keys.empty()) keys.push_back("(every key deleted)");
    return keys;
}

bool KeyValueStore::HasKey(std::string_view key) const {
    if (!impl_) return false;
    if (auto it = impl_->unsaved.find(key); it != impl_->unsaved.end()) return it->second.has_value();
    if (impl_->unsavedDeleteAll) return false;
    if (!impl_->has) return false;
    StatementUse use(impl_->has);
    if (!BindText(impl_->has, 1, key)) {
        impl_->ReportFailure("looking up", key);
        return false;
    }
    int rc = sqlite3_step(impl_->has);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) impl_->ReportFailure("looking up", key);
    return rc == SQLITE_ROW;
}

void KeyValueStore::DeleteKey(std::string_view key) {
    if (!impl_) return;
    impl_->Write(key, std::nullopt);
}

void KeyValueStore::DeleteAll() {
    if (!impl_ || !impl_->eraseAll) return;
    impl_->unsaved.clear();
    impl_->unsavedDeleteAll = false;
    StatementUse use(impl_->eraseAll);
    if (sqlite3_step(impl_->eraseAll) != SQLITE_DONE) {
        impl_->unsavedDeleteAll = true;
        impl_->Report(LogLevel::Error, "", "unsaved",
                      "cannot save progress: deleting all keys failed: " + impl_->Fault() +
                          ". The values of this session stay in play, and saving is tried again at each "
                          "later write.");
        return;
    }
    impl_->Written();
}

bool KeyValueStore::IsPersistent() const {
    return impl_ && impl_->persistent;
}

const std::string& KeyValueStore::Source() const {
    static const std::string moved = kMemorySource;
    return impl_ ? impl_->source : moved;
}

namespace {
KeyValueStore& CurrentSlot() {
    static KeyValueStore store = KeyValueStore::OpenInMemory();
    return store;
}
}  // namespace

KeyValueStore& KeyValueStore::Current() {
    return CurrentSlot();
}
void KeyValueStore::SetCurrent(KeyValueStore store) {
    CurrentSlot() = std::move(store);
}

}  // namespace engine
