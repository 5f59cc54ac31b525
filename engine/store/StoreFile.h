#pragma once
// The store's connection and the file's layout, shared by opening a store (StoreOpen.cpp) and by
// reading and writing its values (KeyValueStore.cpp). Internal to the store.

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

namespace engine {

// Internal names of the store, kept out of the engine's own namespace.
namespace store {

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

}  // namespace store

struct KeyValueStore::Impl {
    using Row = store::Row;
    using Failure = store::Failure;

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

    // `fault` names the kind of fault; the same fault on the same key is reported once.
    void Report(LogLevel level, std::string_view key, std::string_view fault, const std::string& text) {
        if (reported.insert(std::string(fault) + '\n' + std::string(key)).second)
            Log::Write(level, "store " + source + ": " + text);
    }

    void ReportFailure(std::string_view what, std::string_view key) {
        Report(LogLevel::Error, key, std::string(what) + Fault(),
               std::string(what) + " of key '" + std::string(key) + "' failed: " + Fault());
    }

    // Writes a row (or deletes the key: null) through the cached statements; false on failure.
    bool Put(std::string_view key, const std::optional<Row>& row);
    // A write of this session: saves what earlier failed first, then this one, in one
    // transaction; on failure all of it is kept unsaved (and said once).
    void Write(std::string_view key, std::optional<Row> row);
    // Tries to save the unsaved values; true when none is left.
    bool SaveUnsaved();
    void ReportUnsaved(std::string_view key);

    // Runs one statement (no parameters) and returns the first column of its first row.
    std::optional<std::string> Exec(const char* sql, std::string* fault);
    // After each write: the file is where it persists (in the browser, once copied out).
    void Written() const;

    static std::unique_ptr<Impl> InMemory(std::string source);
    // Prepares the connection; on failure returns the fault without having written to the file.
    std::optional<Failure> Setup();
    static constexpr int kBusyWaitMs = 2000;
    static constexpr int kBusyStepMs = 20;
    static int Busy(void* self, int count);
    // Why SQLite opened the file for reading only.
    std::string ReadOnlyFault() const;
    // Writes a value under a key no one uses, reads it back and undoes the write: an opened
    // store must keep what it is given. Returns the fault, if any.
    std::optional<std::string> WriteReadsBack();
    // Copies every entry of `from` (a read-only store file) into this store, exactly as stored.
    void CopyEntries(sqlite3* from);
};

namespace store {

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

inline bool BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

}  // namespace store
}  // namespace engine
