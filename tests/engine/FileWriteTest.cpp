#include "engine/core/FileWrite.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vellicor-filewrite-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Nothing but the files the test made: no temporary file is left behind.
    size_t FilesIn() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
            ++n;
        return n;
    }
    fs::path dir;
};

TEST_F(FileWriteTest, ReplacesTheFileWholeThroughLinksLeavingNoTemporaryFile) {
    const fs::path file = dir / "shot.png";
    std::string error;
    ASSERT_TRUE(engine::WriteFileWhole(file, "first", error)) << error;
    ASSERT_TRUE(engine::WriteFileWhole(file, "second, longer", error)) << error;
    EXPECT_EQ(Read(file), "second, longer");
    EXPECT_EQ(FilesIn(), 1u);
    // Through a link the file it names is replaced; the link stays a link.
    fs::create_symlink(file, dir / "link.png");
    ASSERT_TRUE(engine::WriteFileWhole(dir / "link.png", "third", error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(Read(file), "third");
    EXPECT_EQ(FilesIn(), 2u);
}

TEST_F(FileWriteTest, FailuresNameTheFileAndTheReason) {
    struct Case {
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        {"/dev/full", "cannot write /dev/full: the disk is full (No space left on device)"},
        {dir / "missing" / "shot.png", "shot.png: No such file or directory"},
        {dir, "it is a folder"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(engine::WriteFileWhole(c.path, std::string(100000, 'x'), error)) << c.path;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_EQ(FilesIn(), 0u);
}

// A file system that fills while the file is written (the file size limit stands in for it,
// as a write past it fails like one to a full disk): the old file is kept whole and the
// failure is reported, where a plain write would have truncated it.
TEST_F(FileWriteTest, AFullFileSystemKeepsThePreviousFile) {
    const fs::path file = dir / "recording.json";
    std::string error;
    ASSERT_TRUE(engine::WriteFileWhole(file, "the previous recording", error)) << error;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string childError;
        const bool written = engine::WriteFileWhole(file, std::string(100000, 'x'), childError);
        _exit(written ? 1 : childError.find("recording.json: File too large") != std::string::npos ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written past the limit; 2: the message did not name the fault";
    EXPECT_EQ(Read(file), "the previous recording");
    EXPECT_EQ(FilesIn(), 1u);
}

}  // namespace
