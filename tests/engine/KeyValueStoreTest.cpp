/*
 * Checks KeyValueStore through its public calls, against real SQLite files in a temporary folder
 * made anew for each test as well as against the in-memory kind. The usual path is to write
 * through one store, let it go out of scope, change the file's bytes or rows directly, then open a
 * second store on the same path and look at what it returns and logs. The process-wide Log is part
 * of the result: the fixture empties it before each test, so a test can demand an empty log, a
 * certain first line or an exact count. Parameterised suites run one body over memory and file
 * stores, ways of ending a process, damaged files and read-only files. Disk trouble during a
 * session comes from a shim under SQLite and from a second connection that holds the write lock.
 */
#include "engine/store/KeyValueStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class KeyValueStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string of our
        // own, and dir_ may take it only after the call.
        std::string pattern = (fs::temp_directory_path() / "vellicor-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        Log::SetEcho(false);
        // The log outlives a single test. A line left by an earlier one would break the checks for
        // an empty log, and ExpectRefused would look at the wrong first line.
        Log::Clear();
    }
    void TearDown() override {
        Log::SetEcho(true);
        Log::Clear();
        // With an error_code remove_all reports through it instead of throwing, so a folder that
        // cannot be removed does not fail a test that passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The "saves" folder is not made by SetUp. Opening a file store has to create it, and a test
    // that puts a file there before any store was opened must create the folder first.
    fs::path StorePath() const { return dir_ / "saves" / "store.db"; }

    // The store refused its file: not persistent, and the first log line is an error naming
    // the file and the fault.
    void ExpectRefused(const KeyValueStore& store, const std::string& fault) const {
        EXPECT_FALSE(store.IsPersistent());
        // A fatal assertion returns from this helper only, not from the test, which is why callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE. It has to be fatal because front() on an empty
        // list is undefined.
        ASSERT_FALSE(Log::Lines().empty());
        const LogLine& line = Log::Lines().front();
        EXPECT_EQ(line.level, LogLevel::Error);
        EXPECT_NE(line.text.find(StorePath().string()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(fault), std::string::npos) << line.text;
    }

    // Binary mode and raw stream iterators keep NUL bytes and line ends as they are, so two
    // results can be compared byte for byte. A file that cannot be opened gives an empty string.
    static std::string ReadBytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Runs SQL on the file behind the store's back, as another program or a bad disk would.
    static void RawExec(const fs::path& path, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        // sqlite3_exec runs all statements in the string in order and stops at the first that
        // fails, so one call can carry several updates separated by semicolons.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // error stays null when the SQL succeeded, and sqlite3_free accepts null.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    fs::path dir_;
};

// Runs a test body once on a memory store and once on a file store, to hold both to the same
// behaviour. The parameter is true for the file, and so is also the value IsPersistent() must
// return.
class KeyValueStoreKinds : public KeyValueStoreTest, public ::testing::WithParamInterface<bool> {
  protected:
    KeyValueStore Open() {
        return GetParam() ? KeyValueStore::OpenFile(StorePath()) : KeyValueStore::OpenInMemory();
    }
};

TEST_P(KeyValueStoreKinds, RoundTripsIntegersAndTexts) {
    KeyValueStore store = Open();
    EXPECT_EQ(store.IsPersistent(), GetParam());
    const std::pair<const char*, int> ints[] = {
        {"zero", 0}, {"negative", -17}, {"min", INT_MIN}, {"max", INT_MAX}};
    // The explicit length 3 keeps the text going past its NUL; built from the bare literal it
    // would end after "a". The 100000 byte text is larger than SQLite's largest page of 65536
    // bytes, so in a file it has to span several pages.
    const std::pair<const char*, std::string> texts[] = {{"empty", ""},
                                                         {"unicode", "Größe ✓ 日本"},
                                                         {"nul", std::string("a\0b", 3)},
                                                         {"long", std::string(100000, 'x')}};
    for (auto& [key, value] : ints)
        store.SetInt(key, value);
    for (auto& [key, value] : texts)
        store.SetString(key, value);
    // The default 99 is none of the stored numbers, so a lost key cannot pass for a stored one.
    // The texts use "default" in the same way, which matters most for the stored empty text.
    for (auto& [key, value] : ints)
        EXPECT_EQ(store.GetInt(key, 99), value) << key;
    for (auto& [key, value] : texts)
        EXPECT_EQ(store.GetString(key, "default"), value) << key;

    store.SetInt("zero", 5);
    EXPECT_EQ(store.GetInt("zero"), 5);
    // A write replaces the kind along with the value: "zero" held the integer 5 and is a text from
    // here on, without a complaint about the mismatch.
    store.SetString("zero", "now a text");
    EXPECT_EQ(store.GetString("zero"), "now a text");

    EXPECT_TRUE(store.HasKey("negative"));
    store.DeleteKey("negative");
    EXPECT_FALSE(store.HasKey("negative"));
    EXPECT_EQ(store.GetInt("negative", 3), 3);
    EXPECT_TRUE(store.HasKey("max"));
    store.DeleteAll();
    for (auto& [key, value] : ints)
        EXPECT_FALSE(store.HasKey(key)) << key;
    for (auto& [key, value] : texts)
        EXPECT_FALSE(store.HasKey(key)) << key;
    EXPECT_TRUE(Log::Lines().empty());
}

TEST_P(KeyValueStoreKinds, MissingKeyGivesTheDefaultQuietly) {
    KeyValueStore store = Open();
    EXPECT_EQ(store.GetInt("absent"), 0);
    EXPECT_EQ(store.GetInt("absent", -4), -4);
    EXPECT_EQ(store.GetString("absent"), "");
    EXPECT_EQ(store.GetString("absent", "fallback"), "fallback");
    EXPECT_FALSE(store.HasKey("absent"));
    // Deleting a key that is not there is no error and leaves no log line.
    store.DeleteKey("absent");
    EXPECT_TRUE(Log::Lines().empty());
}

TEST_P(KeyValueStoreKinds, WrongKindGivesTheDefaultAndNamesKeyAndFile) {
    KeyValueStore store = Open();
    store.SetString("playerName", "Ada");
    store.SetInt("coins", 120);

    EXPECT_EQ(store.GetInt("playerName", 7), 7);
    EXPECT_TRUE(Log::Contains("key 'playerName' holds a text, read as an integer"));
    EXPECT_EQ(store.GetString("coins", "none"), "none");
    EXPECT_TRUE(Log::Contains("key 'coins' holds an integer, read as a text"));
    // Source() is the store's own name for where its data lives. It must appear in the messages of
    // a memory store too, since this body runs on both kinds.
    for (const LogLine& line : Log::Lines())
        EXPECT_NE(line.text.find(store.Source()), std::string::npos);

    // The stored values are untouched by the failed reads.
    EXPECT_EQ(store.GetString("playerName"), "Ada");
    EXPECT_EQ(store.GetInt("coins"), 120);
    // Reported once, not on every read.
    size_t lines = Log::Lines().size();
    // This is the second bad read of the same key. The line count taken just before must not grow,
    // or a game that reads a key in a loop would flood the log.
    store.GetInt("playerName");
    EXPECT_EQ(Log::Lines().size(), lines);
}

INSTANTIATE_TEST_SUITE_P(Store, KeyValueStoreKinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST_F(KeyValueStoreTest, KeysWithQuotesAndSqlMetacharactersAreJustKeys) {
    // The keys hold SQL quotes, LIKE wildcards, parameter names, a backslash and the empty string.
    // The length 10 keeps "nul\0inside" whole, and the plain "nul" after it must remain a
    // different key: they get the values 12 and 13, so a key cut at its NUL would show up as a 13
    // read where 12 was written.
    const std::string keys[] = {"it's",
                                "\"quoted\"",
                                "x'); DROP TABLE entries; --",
                                "a' OR '1'='1",
                                "%",
                                "%_",
                                "_",
                                "?1",
                                ":name",
                                "back\\slash",
                                "",
                                std::string("nul\0inside", 10),
                                std::string("nul")};
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        // Values start at 1 and differ for each key, so a mix-up of two keys changes a number that
        // is checked below.
        for (size_t i = 0; i < std::size(keys); ++i)
            store.SetInt(keys[i], static_cast<int>(i) + 1);
        // If the key were pasted into the SQL text between quotes, the condition would be true for
        // all rows and the whole table would go. The loop below expects only this key to be
        // missing and the other twelve to keep their values.
        store.DeleteKey("a' OR '1'='1");
    }
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    ASSERT_TRUE(store.IsPersistent());
    for (size_t i = 0; i < std::size(keys); ++i) {
        bool deleted = keys[i] == "a' OR '1'='1";
        EXPECT_EQ(store.HasKey(keys[i]), !deleted) << keys[i];
        EXPECT_EQ(store.GetInt(keys[i], -1), deleted ? -1 : static_cast<int>(i) + 1) << keys[i];
    }
    // Neither key was written. "it" would be found if a key ended at its quote, and "%__" would
    // match keys of two or more characters if the lookup used LIKE.
    EXPECT_FALSE(store.HasKey("it"));
    EXPECT_FALSE(store.HasKey("%__"));
    EXPECT_TRUE(Log::Lines().empty());
}

TEST_F(KeyValueStoreTest, ValuesSurviveReopeningAndTheFolderIsCreated) {
    ASSERT_FALSE(fs::exists(StorePath().parent_path()));
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        ASSERT_TRUE(store.IsPersistent());
        store.SetInt("level", 4);
        store.SetString("skin", "red");
        store.SetInt("removed", 1);
        // The deletion must reach the file just as the writes do, otherwise the key would come
        // back when the store is opened again.
        store.DeleteKey("removed");
    }
    EXPECT_TRUE(fs::is_regular_file(StorePath()));
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    EXPECT_EQ(store.GetInt("level"), 4);
    EXPECT_EQ(store.GetString("skin"), "red");
    EXPECT_FALSE(store.HasKey("removed"));
    store.DeleteAll();
    // The first store is still open here, so the second can only see the deletion if DeleteAll
    // wrote it to the file at once and not on closing.
    KeyValueStore again = KeyValueStore::OpenFile(StorePath());
    EXPECT_FALSE(again.HasKey("level"));
}

// The parameter chooses how the child process ends: true for SIGKILL, false for _exit.
class KeyValueStoreKill : public KeyValueStoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyValueStoreKill, WriteSurvivesTheProcessEndingRightAfter) {
    const bool bySignal = GetParam();
    {
        // The scope closes this store before the fork, because a SQLite connection must not be
        // carried over into a child process. It also leaves coins at 1, so the 250 read at the end
        // can only come from the child.
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        store.SetInt("coins", 1);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The store is never closed: no destructor, no checkpoint.
        auto* store = new KeyValueStore(KeyValueStore::OpenFile(StorePath()));
        store->SetInt("coins", 250);
        store->SetString("lastLevel", "Level_7");
        if (bySignal) raise(SIGKILL);
        // _exit runs no destructors of static objects and no exit handlers. It also keeps the
        // child from returning into the test runner, where it would go on with the remaining tests
        // as a second process.
        _exit(0);
    }
    int status = 0;
    // Waiting first makes sure the child's writes are over before the file is opened again. The
    // status checks then confirm that it ended in the way under test and not by some earlier
    // crash.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (bySignal) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    EXPECT_EQ(store.GetInt("coins"), 250);
    EXPECT_EQ(store.GetString("lastLevel"), "Level_7");
}

INSTANTIATE_TEST_SUITE_P(Store, KeyValueStoreKill, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Killed" : "Exited"; });

// One case of a file the store must refuse: how to make it and what the refusal has to say.
struct Damage {
    const char* name;
    // Damages the file at the path (which holds a valid store with 300 keys when `fromStore`).
    bool fromStore;
    void (*apply)(const fs::path&);
    // Searched for as a part of the first log line, so a stable piece of the message is enough.
    const char* fault;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Damage.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

void WriteGarbage(const fs::path& path) {
    std::string bytes;
    // A fixed formula gives the same bytes on each run. As 73 is odd, 256 steps in a row yield
    // each byte value exactly once; the first ones are 11, 84 and 157.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>((i * 73 + 11) % 256);
    // The text lands at the start of the file, where SQLite expects its own header string, so the
    // file is rejected as no database at all.
    std::ofstream(path, std::ios::binary) << "garbage, not a database" << bytes;
}
void Truncate(const fs::path& path) {
    // The first half keeps the SQLite header, so the file still looks like a database but ends
    // long before the pages its header and tree refer to.
    fs::resize_file(path, fs::file_size(path) / 2);
}
void OverwritePage(const fs::path& path) {
    // Opening for both reading and writing keeps the rest of the file; an output stream alone
    // would empty it.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // With pages of 4096 bytes the junk covers bytes 8292 to 11291, which lies inside the third
    // page. The header on the first page stays valid, so the damage shows only when the page
    // itself is examined.
    file.seekp(4096 * 2 + 100);
    std::string junk(3000, '\xAB');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}
void RunSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates the file if there is none, which is how the cases that do not start
    // from a store get a valid database that is not ours.
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
void ForeignDatabase(const fs::path& path) {
    RunSql(path, "CREATE TABLE invoices (id INTEGER, total REAL)");
}
void ForeignEntriesTable(const fs::path& path) {
    // The table has the store's name for it but other columns. It takes a different path to
    // refusal than a database with unrelated tables, as its expected message about the column
    // `key` shows.
    RunSql(path, "CREATE TABLE entries (id INTEGER, name TEXT)");
}
void AddTrigger(const fs::path& path) {
    // The rows are intact, but the first insert would fire the trigger and delete them all. The
    // store therefore has to look at more than its table before it writes.
    RunSql(path, "CREATE TRIGGER wipe AFTER INSERT ON entries BEGIN DELETE FROM entries; END");
}
void EntriesWithoutKey(const fs::path& path) {
    // The column names are the ones a store file has, but nothing makes `key` unique, so two rows
    // could carry the same key.
    RunSql(path, "CREATE TABLE entries (key TEXT, kind INTEGER, value)");
}
// A file the store fuzz target found: its key index lost rows, which only the full check sees
// (writes then read back as the older values).
void IndexLostRows(const fs::path& path) {
    fs::copy_file(
        fs::path(VELLICOR_FUZZ_INPUTS_DIR) / "store" / "crash-26b5e492b8846fa945e50637fa22e3bec5fbd4db", path,
        fs::copy_options::overwrite_existing);
}

class KeyValueStoreDamage : public KeyValueStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(KeyValueStoreDamage, DamagedFileIsReportedLeftIntactAndTheSessionRunsInMemory) {
    const Damage& damage = GetParam();
    fs::create_directories(StorePath().parent_path());
    if (damage.fromStore) {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        // 300 values of 200 bytes make about 60000 bytes, enough to fill many pages, so that
        // cutting the file in half or overwriting its third page hits stored data.
        for (int i = 0; i < 300; ++i)
            store.SetString("key" + std::to_string(i), std::string(200, 'v'));
    }
    damage.apply(StorePath());
    // Both snapshots are taken after the damage and before the store sees the file. The file count
    // reveals journals or copies left beside it, which comparing the bytes of the store file alone
    // would miss.
    const std::string before = ReadBytes(StorePath());
    const auto filesBefore = std::distance(fs::directory_iterator(StorePath().parent_path()), {});
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(store, damage.fault));

        // Several of the damaged files did hold key1 and key2 as texts. Defaults are expected
        // because nothing is taken over from a damaged file, unlike from a read-only one.
        EXPECT_EQ(store.GetInt("key1", 5), 5);
        EXPECT_EQ(store.GetString("key2", "d"), "d");
        store.SetInt("progress", 9);
        EXPECT_EQ(store.GetInt("progress"), 9);
        // DeleteAll may empty the values in memory only; the comparison below would show it if it
        // reached the refused file.
        store.DeleteAll();
    }
    // Compared after the scope has ended, so that anything written while closing the store counts
    // as well.
    EXPECT_EQ(ReadBytes(StorePath()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(StorePath().parent_path()), {}), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Store, KeyValueStoreDamage,
    ::testing::Values(
        Damage{"Garbage", false, WriteGarbage, "file is not a database"},
        Damage{"Truncated", true, Truncate, "malformed"},
        Damage{"OverwrittenPage", true, OverwritePage, "damaged database"},
        Damage{"Foreign", false, ForeignDatabase, "not a store file"},
        Damage{"Trigger", true, AddTrigger, "not a store file (it has trigger wipe)"},
        Damage{"EntriesWithoutKey", false, EntriesWithoutKey, "not a store file (it has table entries)"},
        Damage{"IndexLostRows", false, IndexLostRows, "damaged database (row 2 missing from index"},
        Damage{"ForeignEntries", false, ForeignEntriesTable, "not a store file (no such column: key)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ways a sound store file can be one this process may only read: SQLite then opens it
// read-only, every write fails and reads still work.
struct ReadOnly {
    const char* name;
    void (*apply)(const fs::path&);
    const char* fault;
};

void PrintTo(const ReadOnly& readOnly, std::ostream* out) {
    *out << readOnly.name;
}

// Byte 18 of the header is the format a writer must know; above 2 is a later one, which this
// SQLite reads but does not write. The store fuzz target found such a file (write version 48).
void NewerWriteFormat(const fs::path& path) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(18);
    // 0x30 is 48, the version number the expected message names. One byte is changed and the rest
    // of the store stays valid, so its values can still be read.
    file.put('\x30');
}
void NoWritePermission(const fs::path& path) {
    // Without further options fs::permissions replaces all bits, so the owner's write bit goes
    // too. The folder stays writable, which is all TearDown needs to delete the file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

class KeyValueStoreReadOnly : public KeyValueStoreTest, public ::testing::WithParamInterface<ReadOnly> {};

TEST_P(KeyValueStoreReadOnly, IsReportedLeftIntactAndItsProgressPlayedInMemory) {
    const ReadOnly& readOnly = GetParam();
    // Permission bits do not stop root, so the file would open as writable and the refusal under
    // test would not happen. The other case changes the file's contents and works for root as
    // well.
    if (readOnly.apply == NoWritePermission && geteuid() == 0) GTEST_SKIP() << "root writes any file";
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        store.SetInt("LevelIndex", 5);
        store.SetString("CoinsOwned", "120");
        store.SetInt("Damaged", 1);
    }
    // This has to come before apply, since afterwards the file can no longer be written. It leaves
    // one value that is unusable in a file that is otherwise sound.
    RawExec(StorePath(), "UPDATE entries SET value = x'00ff' WHERE key = 'Damaged'");
    readOnly.apply(StorePath());
    const std::string before = ReadBytes(StorePath());
    const auto filesBefore = std::distance(fs::directory_iterator(StorePath().parent_path()), {});
    // The second round proves that the first one's writes stayed in memory: it must read
    // LevelIndex as 5 again, although the round before set it to 6.
    for (int open = 0; open < 2; ++open) {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        ASSERT_NO_FATAL_FAILURE(ExpectRefused(store, readOnly.fault));
        const std::string& text = Log::Lines().front().text;
        EXPECT_NE(text.find("kept in memory only"), std::string::npos) << text;
        // The progress in the file is the player's: it is played on, exactly as stored.
        EXPECT_EQ(store.GetInt("LevelIndex"), 5);
        EXPECT_EQ(store.GetString("CoinsOwned"), "120");
        // The bad value gives the default, and the read also makes a copy under
        // "Damaged.unreadable". With the file closed to writes that copy exists only in this
        // session's memory, yet it can be described like any other value.
        EXPECT_EQ(store.GetInt("Damaged", -1), -1);
        EXPECT_EQ(store.Describe("Damaged.unreadable"), "a blob of 2 bytes");
        store.SetInt("LevelIndex", 6);
        store.SetString("CoinsOwned", "42");
        EXPECT_EQ(store.GetInt("LevelIndex"), 6);
        EXPECT_EQ(store.GetString("CoinsOwned"), "42");
        // ExpectRefused looks at the first line of the log, which must be the one from the coming
        // open and not from this round.
        Log::Clear();
    }
    EXPECT_EQ(ReadBytes(StorePath()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(StorePath().parent_path()), {}), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Store, KeyValueStoreReadOnly,
                         ::testing::Values(ReadOnly{"NewerWriteFormat", NewerWriteFormat,
                                                    "read-only to this program (its header asks "
                                                    "for a newer format to write it: write "
                                                    "version 48"},
                                           ReadOnly{"NoWritePermission", NoWritePermission,
                                                    "read-only (no permission to write it)"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page count in the header that is out of step with the file is ignored by SQLite (its
// change counter says the count is stale); the store fuzz target found that a released
// savepoint on such a file made it unreadable. The store must open it, keep its values and
// read back what it writes, then and after reopening.
TEST_F(KeyValueStoreTest, AStalePageCountInTheHeaderIsHarmless) {
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        store.SetInt("LevelIndex", 7);
        store.SetString("CoinsOwned", "1005");
    }
    {
        std::fstream file(StorePath(), std::ios::binary | std::ios::in | std::ios::out);
        // Bytes 24-27: the change counter, here no longer the one the page count (28-31) was
        // written with (92-95), so the count is stale; and an absurd count.
        file.seekp(24);
        // The length is given because the data starts with NUL bytes. SQLite stores header numbers
        // with the high byte first, so the counter becomes 0xf5, which is 245, and the page count
        // 0xff000003, which is 4278190083.
        file.write("\x00\x00\x00\xf5\xff\x00\x00\x03", 8);
    }
    for (int open = 0; open < 2; ++open) {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        EXPECT_TRUE(store.IsPersistent()) << Log::Text();
        // The first round finds 7 and writes 8, so the second must find 8. That shows the write
        // reached the file and was readable after reopening.
        EXPECT_EQ(store.GetInt("LevelIndex"), 7 + open);
        EXPECT_EQ(store.GetString("CoinsOwned"), "1005");
        store.SetInt("LevelIndex", 8);
        EXPECT_EQ(store.GetInt("LevelIndex"), 8);
        EXPECT_TRUE(Log::Lines().empty()) << Log::Text();
    }
}

TEST_F(KeyValueStoreTest, CorruptStoredValueGivesTheDefault) {
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        store.SetInt("asInt", 1);
        store.SetInt("huge", 1);
        store.SetString("asText", "a");
        store.SetInt("oddKind", 1);
    }
    // Each update breaks one row differently: a text where an integer belongs, a number past 32
    // bits, a blob where a text belongs, and a kind that fits neither GetInt nor GetString.
    RawExec(StorePath(),
            "UPDATE entries SET value = 'abc' WHERE key = 'asInt';"
            "UPDATE entries SET value = 5000000000 WHERE key = 'huge';"
            "UPDATE entries SET value = x'00ff' WHERE key = 'asText';"
            "UPDATE entries SET kind = 9 WHERE key = 'oddKind';");
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    EXPECT_EQ(store.GetInt("asInt", -1), -1);
    EXPECT_EQ(store.GetInt("huge", -1), -1);
    EXPECT_EQ(store.GetString("asText", "d"), "d");
    EXPECT_EQ(store.GetInt("oddKind", -1), -1);
    EXPECT_EQ(store.GetString("oddKind", "d"), "d");
    for (const char* key : {"'asInt'", "'huge'", "'asText'", "'oddKind'"})
        EXPECT_TRUE(Log::Contains(std::string("key ") + key + " holds a corrupt value")) << key;
    EXPECT_TRUE(Log::Contains("(the integer 5000000000, past the 32-bit range this key is read with)"))
        << Log::Text();
    // The number is too large for GetInt, whose limit is 2147483647, but not for 64 bits. The
    // earlier failed read left it in place, so the wider call still returns it.
    EXPECT_EQ(store.GetInt64("huge"), 5000000000);
}

TEST_F(KeyValueStoreTest, UnusableValueIsCopiedAsStoredBeforeAWriteCanLoseIt) {
    {
        KeyValueStore store = KeyValueStore::OpenFile(StorePath());
        store.SetInt("LevelIndex", 1);
        store.SetInt("Other", 1);
        // Takes the first name a copy of "Other" would get, to force the store on to the next one.
        store.SetString("Other.unreadable", "an older copy of something else");
    }
    RawExec(StorePath(),
            "UPDATE entries SET value = x'0102' WHERE key = 'LevelIndex';"
            "UPDATE entries SET value = 1e308 WHERE key = 'Other';");
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    // KindOf and Describe are called before a read on purpose: the value can be inspected without
    // GetInt having handled it first.
    EXPECT_EQ(store.KindOf("LevelIndex"), KeyValueStore::Kind::Unusable);
    EXPECT_EQ(store.Describe("LevelIndex"), "a blob of 2 bytes");
    EXPECT_EQ(store.GetInt("LevelIndex", 0), 0);
    EXPECT_TRUE(
        Log::Contains("key 'LevelIndex' holds a corrupt value (a blob of 2 bytes); using the default 0 "
                      "and keeping the value under 'LevelIndex.unreadable'"))
        << Log::Text();
    // This write replaces the blob under its own key. From here on the copy is the only place
    // where the old value exists.
    store.SetInt("LevelIndex", 2);
    // The older backup of another key is not overwritten: the lowest free one is used.
    EXPECT_EQ(store.GetInt("Other", 0), 0);
    EXPECT_TRUE(Log::Contains("(the real number 1e+308)")) << Log::Text();
    EXPECT_TRUE(Log::Contains("keeping the value under 'Other.unreadable.1'")) << Log::Text();
    EXPECT_EQ(store.GetString("Other.unreadable"), "an older copy of something else");
    // Reading again reuses the copy of the same value.
    EXPECT_EQ(store.KeepUnusable("Other"), "Other.unreadable.1");
    EXPECT_FALSE(store.HasKey("Other.unreadable.2"));

    // The copy is still a blob of 2 bytes and still unusable: it was stored in its raw form, not
    // turned into a text on the way.
    EXPECT_EQ(store.KindOf("LevelIndex.unreadable"), KeyValueStore::Kind::Unusable);
    EXPECT_EQ(store.Describe("LevelIndex.unreadable"), "a blob of 2 bytes");
    EXPECT_EQ(store.GetInt("LevelIndex"), 2);
}

// A disk that fills while the game runs, through a file system shim under SQLite: while
// `full` is set every write to a file fails as on a full disk.
struct FullDisk {
    static inline bool full = false;
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};

    // The front part of the block SQLite allocates for an open file. The real file system's own
    // file object follows it directly in the same block.
    struct File {
        sqlite3_file self;  // first, so SQLite's pointer is ours
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(File));
        // The real open gets its own sqlite3_vfs and its own part of the block, so it works as if
        // the shim were not there.
        const int rc = base->xOpen(base, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            // SQLite closes a file whose pMethods is set even when opening failed. Null tells it
            // that there is nothing to close.
            file->self.pMethods = nullptr;
            return rc;
        }
        // iVersion is 0 only until the first file has opened. The table is filled once from that
        // file and then serves all files, also in a later FullDisk, since it is static.
        if (methods.iVersion == 0) {
            // Copying first keeps the real iVersion, by which SQLite decides whether it may call
            // the shared memory and fetch methods. The wrappers look up the real methods through
            // the file they are given, so files with different real tables still work.
            methods = *file->real->pMethods;
            methods.xClose = [](sqlite3_file* x) { return Real(x)->pMethods->xClose(Real(x)); };
            methods.xRead = [](sqlite3_file* x, void* p, int n, sqlite3_int64 at) {
                return Real(x)->pMethods->xRead(Real(x), p, n, at);
            };
            methods.xWrite = [](sqlite3_file* x, const void* p, int n, sqlite3_int64 at) {
                // A full disk is reported before the real file is touched, so nothing is written
                // in part. Reads, locks, syncs and truncation still go through, and the store can
                // go on reading its file.
                return full ? SQLITE_FULL : Real(x)->pMethods->xWrite(Real(x), p, n, at);
            };
            methods.xTruncate = [](sqlite3_file* x, sqlite3_int64 size) {
                return Real(x)->pMethods->xTruncate(Real(x), size);
            };
            methods.xSync = [](sqlite3_file* x, int flags) {
                return Real(x)->pMethods->xSync(Real(x), flags);
            };
            methods.xFileSize = [](sqlite3_file* x, sqlite3_int64* size) {
                return Real(x)->pMethods->xFileSize(Real(x), size);
            };
            methods.xLock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xLock(Real(x), l); };
            methods.xUnlock = [](sqlite3_file* x, int l) { return Real(x)->pMethods->xUnlock(Real(x), l); };
            methods.xCheckReservedLock = [](sqlite3_file* x, int* out) {
                return Real(x)->pMethods->xCheckReservedLock(Real(x), out);
            };
            methods.xFileControl = [](sqlite3_file* x, int op, void* arg) {
                return Real(x)->pMethods->xFileControl(Real(x), op, arg);
            };
            methods.xSectorSize = [](sqlite3_file* x) { return Real(x)->pMethods->xSectorSize(Real(x)); };
            methods.xDeviceCharacteristics = [](sqlite3_file* x) {
                return Real(x)->pMethods->xDeviceCharacteristics(Real(x));
            };
            methods.xShmMap = [](sqlite3_file* x, int region, int size, int extend, void volatile** out) {
                return Real(x)->pMethods->xShmMap(Real(x), region, size, extend, out);
            };
            methods.xShmLock = [](sqlite3_file* x, int offset, int n, int flags) {
                return Real(x)->pMethods->xShmLock(Real(x), offset, n, flags);
            };
            methods.xShmBarrier = [](sqlite3_file* x) { Real(x)->pMethods->xShmBarrier(Real(x)); };
            methods.xShmUnmap = [](sqlite3_file* x, int drop) {
                return Real(x)->pMethods->xShmUnmap(Real(x), drop);
            };
            methods.xFetch = [](sqlite3_file* x, sqlite3_int64 at, int n, void** out) {
                return Real(x)->pMethods->xFetch(Real(x), at, n, out);
            };
            methods.xUnfetch = [](sqlite3_file* x, sqlite3_int64 at, void* p) {
                return Real(x)->pMethods->xUnfetch(Real(x), at, p);
            };
        }
        file->self.pMethods = &methods;
        return SQLITE_OK;
    }

    // Installed as the default file system for the test's lifetime.
    FullDisk() {
        base = sqlite3_vfs_find(nullptr);
        // The copy keeps the other entries of the real file system, such as deleting files and
        // checking access, so only opening is replaced.
        vfs = *base;
        vfs.zName = "vellicor-full-disk";
        // SQLite allocates this many bytes per open file. It must cover both our part and the real
        // one, or the real file object would write past the end of the block.
        vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
        vfs.xOpen = &Open;
        vfs.pNext = nullptr;
        // The 1 makes the shim the default, so connections opened without naming a file system go
        // through it and the store needs no change for the test.
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FullDisk() {
        sqlite3_vfs_unregister(&vfs);
        // Registering the real file system again with 1 makes it the default once more for the
        // tests that follow.
        sqlite3_vfs_register(base, 1);
        full = false;
    }
};

TEST_F(KeyValueStoreTest, AFullDiskKeepsTheSessionsValuesInPlayAndSavesThemWhenThereIsRoom) {
    // Declared before the stores so that it is destroyed after them: their files must be closed
    // while the shim is still in place.
    FullDisk disk;
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    ASSERT_TRUE(store.IsPersistent()) << Log::Text();
    store.SetInt("LevelIndex", 3);
    store.SetString("CoinsOwned", "100");
    FullDisk::full = true;
    store.SetString("CoinsOwned", "150");
    store.SetInt("LevelIndex", 4);
    store.SetString("CoinsOwned", "190");
    store.DeleteKey("Gone");
    // Reads see the session's values, not the file's older ones: the level does not replay.
    EXPECT_EQ(store.GetInt("LevelIndex"), 4);
    EXPECT_EQ(store.GetString("CoinsOwned"), "190");
    // The list is sorted and names a key once, though CoinsOwned was written twice. The delete
    // counts as well, even for a key that never existed, because it could not be carried out on
    // the file.
    EXPECT_EQ(store.UnsavedKeys(), (std::vector<std::string>{"CoinsOwned", "Gone", "LevelIndex"}));
    EXPECT_FALSE(store.SaveUnsaved());
    // The player is told once, not once per key or write.
    EXPECT_EQ(Log::Count("cannot save progress"), 1u) << Log::Text();
    EXPECT_TRUE(
        Log::Contains("cannot save progress: writing key 'CoinsOwned' failed: database or disk is "
                      "full. The values of this session stay in play"))
        << Log::Text();
    {
        // The file holds the last values saved, all of them from before the disk filled.
        KeyValueStore reader = KeyValueStore::OpenFile(StorePath());
        EXPECT_EQ(reader.GetInt("LevelIndex"), 3);
        EXPECT_EQ(reader.GetString("CoinsOwned"), "100");
    }
    // Room again: the next write saves the unsaved values with it.
    FullDisk::full = false;
    store.SetInt("Other", 1);
    EXPECT_TRUE(store.UnsavedKeys().empty());
    // The 4 are CoinsOwned, Gone and LevelIndex from the full disk plus Other, the write that
    // found room again.
    EXPECT_TRUE(Log::Contains("saving works again; the 4 values kept unsaved are saved")) << Log::Text();
    KeyValueStore reader = KeyValueStore::OpenFile(StorePath());
    EXPECT_EQ(reader.GetInt("LevelIndex"), 4);
    EXPECT_EQ(reader.GetString("CoinsOwned"), "190");
    EXPECT_EQ(reader.GetInt("Other"), 1);
}

// Another program holding the file's write lock: said once, the value stays in play and is
// saved by the first write after the lock is gone.
TEST_F(KeyValueStoreTest, ALockedFileIsSaidOnceAndWaitedOut) {
    KeyValueStore store = KeyValueStore::OpenFile(StorePath());
    ASSERT_TRUE(store.IsPersistent()) << Log::Text();
    store.SetInt("LevelIndex", 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(StorePath().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once without changing anything. Other connections
    // can still read, but their writes fail until it ends.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("LevelIndex", 2);
    EXPECT_EQ(store.GetInt("LevelIndex"), 2);
    EXPECT_EQ(Log::Count("the file is locked by another program"), 1u) << Log::Text();
    EXPECT_EQ(store.UnsavedKeys(), std::vector<std::string>{"LevelIndex"});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Writing another key is what triggers the retry: LevelIndex is saved along with Coins. The
    // fresh store below then reads 2, where the file had held 1 during the lock.
    store.SetInt("Coins", 5);
    EXPECT_TRUE(store.UnsavedKeys().empty());
    EXPECT_EQ(KeyValueStore::OpenFile(StorePath()).GetInt("LevelIndex"), 2);
}

TEST_P(KeyValueStoreKinds, LongTextsAreCutInMessagesButKeptWhole) {
    KeyValueStore store = Open();
    store.SetString("name", std::string(5000, 'n'));
    // A text read as an integer is a mismatch of kinds, not damage, yet it is copied to
    // "name.unreadable" in the same way, since a game that got the default may soon write over the
    // key.
    EXPECT_EQ(store.GetInt("name", 3), 3);
    // Texts in messages are cut.
    ASSERT_EQ(Log::Lines().size(), 1u);
    // The message mentions a value of 5000 characters but must stay under 400, so the cut applies
    // to the log alone. The copy read next has its full length.
    EXPECT_LT(Log::Lines()[0].text.size(), 400u);
    EXPECT_EQ(store.GetString("name.unreadable"), std::string(5000, 'n'));
}

TEST_F(KeyValueStoreTest, DefaultPathFollowsTheUserDataFolder) {
    struct Case {
        // No value means the variable is not set at all, which is a different case from being set
        // to an empty text.
        std::optional<std::string> dataHome;
        fs::path expected;
    };
    const char* oldData = std::getenv("XDG_DATA_HOME");
    // Copied into strings right away, because a pointer from getenv may no longer be valid once
    // setenv has changed the variable.
    const std::optional<std::string> savedData = oldData ? std::optional<std::string>(oldData) : std::nullopt;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/tester", 1);
    // Only an absolute folder is used. Unset, empty and relative values all lead to .local/share
    // under HOME, which is why HOME is set to a known path first.
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/vellicor/store.db"},
        {std::nullopt, "/home/tester/.local/share/vellicor/store.db"},
        {"", "/home/tester/.local/share/vellicor/store.db"},
        {"relative/dir", "/home/tester/.local/share/vellicor/store.db"},
    };
    for (const Case& c : cases) {
        if (c.dataHome)
            setenv("XDG_DATA_HOME", c.dataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Not a fatal check, so a failing case still reaches the code below that puts the
        // environment back for the tests that follow.
        EXPECT_EQ(KeyValueStore::DefaultPath(), c.expected) << c.dataHome.value_or("(unset)");
    }
    if (savedData)
        setenv("XDG_DATA_HOME", savedData->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace engine
