/*
 * Replaces a file as a whole: Open creates a temporary file beside the target, Write fills it, and
 * Commit syncs it and renames it over the target, so the old contents stay in place until the new
 * ones are complete. The first write error is kept in failure_ for Commit to report. A writer
 * dropped before Commit removes its temporary file. Devices and pipes are written directly, which
 * an empty temporary_ with an open fd_ marks.
 */
#include "engine/core/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

std::string Why(int error) {
    return error == ENOSPC ? "the disk is full (" + std::string(std::strerror(error)) + ")"
                           : std::string(std::strerror(error));
}

}  // namespace

FileWriter::~FileWriter() {
    Discard();
}

// Works in any state: a negative fd_ or an empty temporary_ means there is nothing to close or
// remove.
void FileWriter::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool FileWriter::Open(const fs::path& path, std::string& error) {
    Discard();
    failure_ = 0;
    existed_ = false;
    target_ = path;
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    struct stat st {};
    fs::path real = path;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write " + path.string() + ": it is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe has no folder to put a temporary file in beside it.
            fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                error = "cannot write " + path.string() + ": " + Why(errno);
                return false;
            }
            return true;
        }
        existed_ = true;
        // Through a symbolic link the file it names is replaced, not the link.
        std::error_code ec;
        const fs::path resolved = fs::canonical(path, ec);
        if (!ec) real = resolved;
    }
    target_ = real;
    const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
    // Built by appending: g++ 12 misreports chains of + on strings here.
    std::string stem = ".";
    // For save.json in process 4242 the names tried are .save.json.4242.tmp, then
    // .save.json.4242.1.tmp and so on. They stay in the target's folder because rename cannot
    // cross file systems.
    stem.append(real.filename().string()).append(".").append(std::to_string(::getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        if (attempt) name.append(".").append(std::to_string(attempt));
        temporary_ = folder / name.append(".tmp");
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already taken; only that error is worth another name.
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Saved first, since the calls below may change errno. Clearing temporary_ keeps Discard
        // from unlinking a file this writer did not create.
        const int e = errno;
        temporary_.clear();
        error = "cannot write " + path.string() + ": " + Why(e);
        return false;
    }
    return true;
}

void FileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0 || failure_) return;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in and the loop ends.
            failure_ = n < 0 ? errno : EIO;
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

bool FileWriter::Commit(std::string& error) {
    if (fd_ < 0) {
        error = "cannot write " + target_.string() + ": it was not opened";
        return false;
    }
    int e = failure_;
    // A regular file is synced: the rename must not reach the disk before the bytes do.
    if (!e && !temporary_.empty() && ::fsync(fd_) != 0) e = errno;
    // close can report a late write error; an earlier error takes precedence.
    if (::close(fd_) != 0 && !e) e = errno;
    fd_ = -1;
    if (!e && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) e = errno;
    if (e) {
        error = "cannot write " + target_.string() + ": " + Why(e) +
                (temporary_.empty() ? ""
                 : existed_         ? "; the file there before is left as it was"
                                    : "; no file was left there");
        // Comes after the message, which still reads temporary_.
        Discard();
        return false;
    }
    // The name is gone after the rename, so the destructor must not unlink it.
    temporary_.clear();
    return true;
}

bool WriteFileWhole(const fs::path& path, std::string_view bytes, std::string& error) {
    FileWriter writer;
    if (!writer.Open(path, error)) return false;
    writer.Write(bytes);
    return writer.Commit(error);
}

}  // namespace engine
