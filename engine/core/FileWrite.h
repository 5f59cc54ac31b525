#pragma once
// Files the program writes (screenshots, input recordings, sound) are written whole or not at
// all: into a temporary file beside the target, checked through the close (a full disk often
// shows only there), then renamed over the target. A failure leaves the previous file as it
// was and says why. A target that is not a regular file (/dev/stdout, a pipe, a device) is
// written in place, every write checked.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class FileWriter {
  public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Removes the temporary file unless Commit succeeded.
    ~FileWriter();

    // False, with `error` naming the file and the reason, when nothing can be written there.
    bool Open(const std::filesystem::path& path, std::string& error);
    // A failed write is remembered and reported by Commit; later writes are skipped.
    void Write(const void* data, size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // Syncs, closes and renames into place. False, with `error` set, if any step failed.
    bool Commit(std::string& error);

  private:
    void Discard();
    std::filesystem::path target_;
    std::filesystem::path temporary_;  // empty when writing in place
    int fd_ = -1;
    int failure_ = 0;  // errno of the first failed write
    bool existed_ = false;
};

// Open, one write and Commit.
bool WriteFileWhole(const std::filesystem::path& path, std::string_view bytes, std::string& error);

}  // namespace engine
