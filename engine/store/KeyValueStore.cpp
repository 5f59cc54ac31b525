/*
 * Serves typed reads and writes of keyed rows through cached SQLite statements, with an in-memory
 * overlay for writes that failed. Reads consult the overlay first, then a pending delete-all, and
 * only then the file. Writes go straight to the file while the overlay is empty; otherwise they
 * join it and the whole set is saved in one transaction. The getters check a row's kind against
 * its storage class, and on a mismatch they log once, copy the value to a backup key and return
 * the default. The public methods mostly check for a missing Impl and hand over to it.
 */
#include "engine/store/KeyValueStore.h"

#include <sqlite3.h>

#include <climits>
#include <map>
#include <optional>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"
#include "engine/store/StoreFile.h"

// Reading and writing values: the kinds a key may hold, unusable values kept before a default
// is used, and writes that failed kept in play until they can be saved.

namespace engine {

using namespace store;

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
    // ReadRow gives kind -1 when the kind column is not an integer, so such a row ends in "of
    // unknown kind -1".
    if (row.kind != kKindInt && row.kind != kKindText) what += " of unknown kind " + std::to_string(row.kind);
    return what;
}

}  // namespace

// The overlay must be asked first: an entry there may be nullopt, meaning deleted, and returning
// it as it stands hides the row the file still holds.
std::optional<Row> KeyValueStore::Impl::ReadRow(std::string_view key) {
    Impl& impl = *this;
    if (auto it = unsaved.find(key); it != unsaved.end()) return it->second;
    if (unsavedDeleteAll) return std::nullopt;
    if (!impl.get) return std::nullopt;
    // The reset on leaving ends the read and invalidates SQLite's column pointers, so everything
    // is copied into the Row before any return.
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
    // The storage class is taken before any value is fetched, because SQLite leaves the column
    // type undefined after a conversion. Each getter below then matches the stored class and
    // converts nothing.
    row.storage = sqlite3_column_type(impl.get, 1);
    if (row.storage == SQLITE_INTEGER) row.integer = sqlite3_column_int64(impl.get, 1);
    if (row.storage == SQLITE_FLOAT) row.real = sqlite3_column_double(impl.get, 1);
    if (row.storage == SQLITE_TEXT || row.storage == SQLITE_BLOB) {
        const void* data = row.storage == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(impl.get, 1))
                               : sqlite3_column_blob(impl.get, 1);
        // The size is asked for after the data pointer, the order SQLite advises, so that it
        // describes the form just fetched.
        const int size = sqlite3_column_bytes(impl.get, 1);
        // SQLite returns a null pointer for an empty blob; bytes then stays empty, and storage
        // still tells it apart from NULL.
        if (data && size > 0) row.bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    }
    return row;
}

// Kind and storage class must agree. A row marked kKindInt that holds the real number 1.5 is
// Unusable, not rounded to an integer.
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

// Tries backup names in turn: an identical copy ends the search, a different value moves on to the
// next name, and a free name receives the copy. If the insert fails, the row goes into the overlay
// instead, and the backup name is still returned.
std::string KeyValueStore::KeepUnusable(std::string_view key) {
    if (!impl_ || !impl_->db || !HasKey(key)) return {};
    // A copy made earlier (this session or another) of the same value is reused.
    constexpr int kMaxBackups = 100;
    // For the key "gold" the names run gold.unreadable, gold.unreadable.1 and so on to
    // gold.unreadable.99; when all are taken by other values, the result is empty.
    for (int n = 0; n < kMaxBackups; ++n) {
        std::string backup(key);
        backup += ".unreadable";
        if (n > 0) {
            backup += '.';
            backup += std::to_string(n);
        }
        sqlite3_stmt* statement = nullptr;
        // One query tells whether the backup name is taken and whether it holds the same entry. IS
        // treats two NULLs as equal, where = would yield NULL. With no backup row the second
        // column is NULL, which reads as 0 below.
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
        // The change count matters because INSERT ... SELECT also ends in SQLITE_DONE when it
        // finds no source row. That happens when the key lives only in the overlay, and the
        // fallback below then takes the row from there.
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
    // GetInt64 returns the default when there is no impl_, and an int default always fits, so the
    // lines after this one run only with an impl_. A stored 3000000000 is above INT_MAX
    // (2147483647) and gets that far.
    if (value >= INT_MIN && value <= INT_MAX) return static_cast<int>(value);
    // insert().second is true only the first time, so the message and the backup made while
    // building it happen once per key and fault; later reads just return the default.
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
    // Reading is const, but keeping a copy writes to the store, hence the cast.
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
    // The explicit move is needed because bytes is a member of the optional's row, which a plain
    // return would copy.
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

// A nullopt row selects the erase statement. Opens no transaction itself: called alone it commits
// by itself, and within SaveUnsaved it belongs to the surrounding transaction.
bool KeyValueStore::Impl::Put(std::string_view key, const std::optional<Row>& row) {
    if (!row) {
        if (!erase) return false;
        StatementUse use(erase);
        return BindText(erase, 1, key) && sqlite3_step(erase) == SQLITE_DONE;
    }
    if (!set) return false;
    StatementUse use(set);
    bool ok = BindText(set, 1, key) && sqlite3_bind_int(set, 2, row->kind) == SQLITE_OK;
    // A row of class SQLITE_NULL matches no branch: parameter 3 stays unbound, since StatementUse
    // cleared it after the last use, and SQLite stores NULL.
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
    // IMMEDIATE takes the write lock at the start, so a lock held elsewhere shows up before
    // anything is changed. SQLite does not nest BEGIN, so this must not be called inside another
    // transaction.
    if (!Exec("BEGIN IMMEDIATE", &fault)) return false;
    bool ok = true;
    // The delete-all has to come before the puts, or it would wipe the values set after it.
    if (unsavedDeleteAll) {
        StatementUse use(eraseAll);
        ok = sqlite3_step(eraseAll) == SQLITE_DONE;
    }
    for (auto it = unsaved.begin(); ok && it != unsaved.end(); ++it)
        ok = Put(it->first, it->second);
    // The overlay is emptied only after COMMIT succeeds; until then it is the only complete record
    // of the pending changes.
    if (ok && Exec("COMMIT", &fault)) {
        const size_t count = unsaved.size();
        unsaved.clear();
        unsavedDeleteAll = false;
        Log::Info("store " + source + ": saving works again; the " + std::to_string(count) +
                  (count == 1 ? " value" : " values") + " kept unsaved are saved");
        return true;
    }
    // Also needed after a failed COMMIT, which can leave the transaction open and make the next
    // BEGIN fail.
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
    // From here on the overlay entry hides the older value in the file, and its presence sends the
    // next Write through SaveUnsaved.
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
    // A store without an Impl has nothing pending, so it counts as saved.
    return !impl_ || impl_->SaveUnsaved();
}

std::vector<std::string> KeyValueStore::UnsavedKeys() const {
    std::vector<std::string> keys;
    if (!impl_) return keys;
    // Pending deletions are listed too, as their keys sit in the overlay with a null row.
    for (const auto& [key, row] : impl_->unsaved)
        keys.push_back(key);
    // Stands in for a pending delete-all, which has no key of its own. It is text for display, not
    // a key to look up, and is left out when other keys are listed.
    if (impl_->unsavedDeleteAll && keys.empty()) keys.push_back("(every key deleted)");
    return keys;
}

// Follows the same order as ReadRow; the two must stay in step, or a key could be reported present
// and yet read as missing.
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
    // A failed lookup is reported but returns false, so the caller cannot tell it from a missing
    // key.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) impl_->ReportFailure("looking up", key);
    return rc == SQLITE_ROW;
}

void KeyValueStore::DeleteKey(std::string_view key) {
    if (!impl_) return;
    // Going through Write means a deletion that fails is remembered as a null row and hides the
    // file's value.
    impl_->Write(key, std::nullopt);
}

void KeyValueStore::DeleteAll() {
    if (!impl_ || !impl_->eraseAll) return;
    // Pending values are dropped first because this deletion covers them; if kept, the next save
    // would bring them back.
    impl_->unsaved.clear();
    impl_->unsavedDeleteAll = false;
    StatementUse use(impl_->eraseAll);
    if (sqlite3_step(impl_->eraseAll) != SQLITE_DONE) {
        // With the flag set, reads treat the file's keys as missing. A following SetInt("a", 1)
        // then joins the overlay, and the next successful save clears the table and writes only
        // "a".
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
    // Static because a reference is returned: it must outlive the call when there is no Impl to
    // supply the name.
    static const std::string moved = kMemorySource;
    return impl_ ? impl_->source : moved;
}

namespace {
KeyValueStore& CurrentSlot() {
    // Built on the first call, so the in-memory store exists before any SetCurrent assigns over
    // it.
    static KeyValueStore store = KeyValueStore::OpenInMemory();
    return store;
}
}  // namespace

KeyValueStore& KeyValueStore::Current() {
    return CurrentSlot();
}
void KeyValueStore::SetCurrent(KeyValueStore store) {
    // Assigns into the same slot, so a reference taken earlier from Current reaches the new store
    // from now on.
    CurrentSlot() = std::move(store);
}

}  // namespace engine
