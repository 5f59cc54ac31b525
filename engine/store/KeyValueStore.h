#pragma once
// Persistent key-value store of integers and texts, kept in a SQLite file. Every write is
// committed (and synced) before the call returns, so progress survives the process being killed.
// A file that cannot be used (damaged, not a database, unreadable) is reported and left exactly as
// it is; the store then keeps this session's values in memory only. A write that fails later (a
// full disk, a lock held by another program) is said once; the value stays in play for reads,
// and every later write first tries to save it again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class KeyValueStore {
  public:
    // Opens (creating the folder and file if needed) the store at `path`.
    static KeyValueStore OpenFile(const std::filesystem::path& path);
    // A store that lives for as long as the object does; for tests and as the fallback.
    static KeyValueStore OpenInMemory();
    // $XDG_DATA_HOME/vellicor/store.db, or ~/.local/share/vellicor/store.db.
    static std::filesystem::path DefaultPath();

    // The process's store, which the game reads and writes. Until one is set, an in-memory
    // store serves, so nothing is written by accident.
    static KeyValueStore& Current();
    static void SetCurrent(KeyValueStore store);

    KeyValueStore(KeyValueStore&&) noexcept;
    KeyValueStore& operator=(KeyValueStore&&) noexcept;
    ~KeyValueStore();

    // What a key holds. Unusable: a value the store did not write (another storage class, an
    // unknown kind), e.g. after the file was edited or damaged.
    enum class Kind { Missing, Integer, Text, Unusable };
    Kind KindOf(std::string_view key) const;

    // A missing key, or one holding a value of another kind, gives the default. A value that is
    // there but cannot be used is first copied, exactly as stored, under a backup key (see
    // KeepUnusable) so a later write cannot lose it; the message names both keys.
    int GetInt(std::string_view key, int defaultValue = 0) const;
    // The full range the file holds (SetInt writes 32 bits; the file may hold 64).
    int64_t GetInt64(std::string_view key, int64_t defaultValue = 0) const;
    void SetInt(std::string_view key, int value);
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    // Copies the key's value, whatever it is, under "<key>.unreadable" (or the lowest free
    // "<key>.unreadable.N", from 1, when that one holds something else); returns the backup
    // key, or empty when nothing was copied.
    std::string KeepUnusable(std::string_view key);
    // How messages name the key's value: "the integer 5", "the text \"abc\"", "a blob of 3
    // bytes", "a real number 1.5"; texts are cut and escaped.
    std::string Describe(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Values this session set that the file does not hold yet (their writes failed), by key.
    std::vector<std::string> UnsavedKeys() const;
    // Tries to save them now; true when nothing is left unsaved.
    bool SaveUnsaved();

    // False for in-memory stores, including the fallback after a file could not be used.
    bool IsPersistent() const;
    // The file the store was asked to use, or ":memory:"; named in every message.
    const std::string& Source() const;

  private:
    struct Impl;
    explicit KeyValueStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
