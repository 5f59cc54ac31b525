#include "engine/services/Url.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class UrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetEcho(false);
        Log::Clear();
        ClearOpenedUrls();
        SetUrlOpener([this](const std::string& url) {
            handed.push_back(url);
            return openerSucceeds;
        });
    }
    void TearDown() override {
        SetUrlOpener(nullptr);
        ClearOpenedUrls();
        Log::SetEcho(true);
        Log::Clear();
    }
    std::vector<std::string> handed;
    bool openerSucceeds = true;
};

struct UrlCase {
    std::string url;
    bool accepted;
};

TEST_F(UrlTest, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
    const UrlCase cases[] = {
        {"https://example.org", true},
        {"http://example.org/path?q=1#top", true},
        {"HTTPS://a.b/c?d=1", true},
        {"HtTp://a.b:8080/x", true},
        {"https://[2001:db8::1]:443/x", true},
        {"https://shop.example.com/item?id=5&ref=game", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://files.example.org", false},
        {"mailto:someone@example.org", false},
        {"http://", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://x y", false},
        {"https://a.b/c\nd", false},
        {"https://a.b/\tc", false},
        {std::string("https://a.b/\0c", 14), false},
        {"https://a.b/\x7f", false},
        {"https://a.b/caf\xc3\xa9", false},
        {"https://user:pass@a.b/", false},
        {"https://good.example\\@evil.example/", false},
        {"https://a.b:port/", false},
        {"https://[::1/", false},
        {"-x", false},
        {"--help", false},
        {"-https://a.b", false},
        {" https://a.b", false},
        {"https:/a.b", false},
        {"httpx://a.b", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        handed.clear();
        Log::Clear();
        EXPECT_EQ(OpenUrl(c.url), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(handed, std::vector<std::string>{c.url});
        } else {
            EXPECT_TRUE(handed.empty());
            ASSERT_EQ(Log::Lines().size(), 1u);
            EXPECT_EQ(Log::Lines()[0].level, LogLevel::Warning);
            EXPECT_NE(Log::Lines()[0].text.find("OpenUrl refused"), std::string::npos);
            // The refused address is quoted without its control bytes, so it cannot forge log lines.
            EXPECT_EQ(Log::Lines()[0].text.find('\n'), std::string::npos);
        }
    }
}

TEST_F(UrlTest, OpenedUrlsRecordsOnlyWhatTheOpenerOpened) {
    EXPECT_TRUE(OpenUrl("https://a.example/1"));
    EXPECT_FALSE(OpenUrl("file:///x"));
    openerSucceeds = false;
    EXPECT_FALSE(OpenUrl("https://a.example/2"));
    openerSucceeds = true;
    EXPECT_TRUE(OpenUrl("http://a.example/3"));
    EXPECT_EQ(OpenedUrls(), (std::vector<std::string>{"https://a.example/1", "http://a.example/3"}));
    ClearOpenedUrls();
    EXPECT_TRUE(OpenedUrls().empty());
}

// The system launcher, against a stand-in xdg-open placed first on PATH.
class UrlLauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellicor-url-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const char* path = getenv("PATH");
        savedPath_ = path ? path : "";
        Log::SetEcho(false);
        Log::Clear();
        SetUrlOpener(nullptr);
        ClearOpenedUrls();
    }
    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        ClearOpenedUrls();
        Log::SetEcho(true);
        Log::Clear();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    void InstallFakeOpener() {
        fs::path script = dir_ / "xdg-open";
        // Writes its argument count and arguments, then renames so the file appears complete.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "d=$(dirname \"$0\")\n"
                                 "ls /proc/$$/fd > \"$d/fds.txt\"\n"
                                 "readlink /proc/$$/fd/0 > \"$d/stdin.txt\"\n"
                                 "echo $PPID > \"$d/parent.txt\"\n"
                                 "cut -d' ' -f6 /proc/$$/stat > \"$d/session.txt\"\n"
                                 "printf '%s\\n' \"$#\" \"$@\" > \"$d/args.tmp\"\n"
                                 "mv \"$d/args.tmp\" \"$d/args.txt\"\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    }

    // The stand-in runs detached, so its output is awaited (written last, complete when present).
    std::string WaitForArgs() {
        fs::path args = dir_ / "args.txt";
        for (int i = 0; i < 1000 && !fs::exists(args); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Read("args.txt");
    }
    std::string Read(const char* name) {
        std::ifstream in(dir_ / name);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    std::string savedPath_;
};

TEST_F(UrlLauncherTest, StartsXdgOpenWithTheAddressAsOneArgumentAndNoShell) {
    InstallFakeOpener();
    // A file of the game's that the browser must not inherit.
    int gameFile = open((dir_ / "save.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(gameFile, 0);
    ASSERT_EQ(dup2(gameFile, 200), 200);
    // A shell would split at '&', expand $(...) and ';'.
    const std::string url = "https://example.org/a?b=1&c=$(touch%20x);d='e'|f";
    EXPECT_TRUE(OpenUrl(url));
    EXPECT_EQ(WaitForArgs(), "1\n" + url + "\n");
    close(200);
    close(gameFile);
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{url});
    EXPECT_FALSE(fs::exists(dir_ / "x"));

    EXPECT_EQ(Read("stdin.txt"), "/dev/null\n");
    EXPECT_EQ(Read("fds.txt").find("200"), std::string::npos) << Read("fds.txt");
    // Detached: not our child, and in a session of its own.
    EXPECT_NE(std::stoi(Read("parent.txt")), getpid());
    EXPECT_NE(std::stoi(Read("session.txt")), getsid(0));
}

TEST_F(UrlLauncherTest, MissingXdgOpenIsReported) {
    setenv("PATH", dir_.string().c_str(), 1);
    EXPECT_FALSE(OpenUrl("https://example.org"));
    EXPECT_TRUE(Log::Contains("xdg-open was not found on PATH"));
    EXPECT_TRUE(OpenedUrls().empty());
}

}  // namespace
}  // namespace engine
