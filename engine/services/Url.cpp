/*
 * Vets a web address, hands it to an opener and records it if that succeeds. OpenUrl runs
 * RefusalReason first, so launchers only see addresses that passed, then uses the opener set
 * through SetUrlOpener or, when none is set, LaunchWithSystem. That launcher calls window.open in
 * the browser build and elsewhere starts xdg-open through two forks. The opener and the list of
 * opened addresses are process-wide and last until replaced or cleared.
 */
#include "engine/services/Url.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/core/Log.h"

namespace engine {

namespace {

UrlOpener& Opener() {
    // Being local to the function, it is built on first use and so is ready even for callers that
    // run during static initialisation. An empty function stands for the system launcher.
    static UrlOpener opener;
    return opener;
}

std::vector<std::string>& Opened() {
    static std::vector<std::string> urls;
    return urls;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsDigits(std::string_view text) {
    // An empty port fails too, so a host followed by a bare colon is refused.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Why the address must not be opened, or nullopt when it may.
std::optional<std::string> RefusalReason(std::string_view url) {
    if (url.empty()) return "the address is empty";
    // Checking bytes first leaves only printable ASCII for the steps below. It also rules out an
    // embedded NUL, which would cut the address short once it is passed on as a C string.
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return "it contains whitespace or a control character";
        if (c >= 0x80) return "it contains a non-ASCII byte (percent-encode it)";
    }
    size_t schemeEnd = url.find("://");
    std::string scheme(url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd));
    // Schemes are case-insensitive, so "HTTPS" must match "https". The manual ASCII lowering does
    // not depend on the locale.
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https"))
        return "only http:// and https:// addresses are opened";
    std::string_view rest = url.substr(schemeEnd + 3);
    // The authority ends at the first '/', '?' or '#', or at the end of the text. From
    // "host:8080/a?b" it is "host:8080", so an '@' later in the path or query does not count as
    // credentials.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return "it carries user credentials";
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host contains colons itself, so the port is looked for only after the bracket:
    // "[a:b]:80" gives host "a:b" and port "80".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return "its IPv6 host has no closing ']'";
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return "unexpected text after its IPv6 host";
            port = after.substr(1);
            if (!IsDigits(port)) return "its port is not a number";
        }
        for (char c : host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return "its IPv6 host is malformed";
    } else {
        // Splitting at the first colon leaves any further colon in the port, where IsDigits
        // refuses it.
        size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            if (!IsDigits(port)) return "its port is not a number";
        }
        for (char c : host)
            if (!IsHostChar(c)) return "its host contains a character not allowed in a host name";
    }
    // Catches what the character loops let through because they had nothing to check, such as "[]"
    // or ":80".
    if (host.empty()) return "it has no host";
    return std::nullopt;
}

// Where the address goes: the browser's own call in the browser build, xdg-open elsewhere.
#if defined(__EMSCRIPTEN__)

// The address is handed over as a string argument, never as script text. Without a page
// (under node) there is nothing to open it.
EM_JS(int, OpenInPage, (const char* url), {
    if (typeof window == "undefined") return 0;
    window.open(UTF8ToString(url), "_blank", "noopener");
    return 1;
});

bool LaunchWithSystem(const std::string& url) {
    // Success means window.open was called. Its result is not used, since with "noopener" it
    // returns null even when a window opens.
    if (OpenInPage(url.c_str())) return true;
    Log::Error("OpenUrl: cannot open " + url + ": there is no page to open it from");
    return false;
}

#else

std::string FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        size_t end = dirs.find(':');
        std::string dir(dirs.substr(0, end));
        // An empty PATH entry means the current directory by Unix convention.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat info {};
        // The regular-file test matters because directories usually pass the execute check as
        // well.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string_view::npos) return {};
        dirs.remove_prefix(end + 1);
    }
}

// Starts xdg-open in its own session, detached: the intermediate child exits at once and is
// reaped here, so the browser is never our child and no zombie is left. Only async-signal-safe
// calls happen between fork and exec; a close-on-exec pipe reports whether exec succeeded.
bool LaunchWithSystem(const std::string& url) {
    // The search is done before forking because it allocates memory, which the child must not do;
    // execv then gets a finished path.
    const std::string program = FindOnPath("xdg-open");
    if (program.empty()) {
        Log::Error("OpenUrl: cannot open " + url + ": xdg-open was not found on PATH");
        return false;
    }
    // The address is one argument of its own, so characters such as '&' or ';' have no special
    // meaning on the way to the program.
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    rlimit files{};
    // Upper bound for the descriptor loop used when close_range fails; the cap keeps a huge or
    // unlimited setting from making that loop endless.
    int maxFd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                    ? static_cast<int>(files.rlim_cur)
                    : 65536;
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        Log::Error("OpenUrl: cannot open " + url + ": " + std::strerror(errno));
        if (devNull >= 0) close(devNull);
        return false;
    }

    pid_t child = fork();
    if (child == 0) {
        setsid();
        pid_t grandchild = fork();
        if (grandchild != 0) {
            // Saved at once because write may change errno. This branch covers both the
            // intermediate child and a failed second fork, and _exit avoids running the exit
            // handlers and stdio flushes inherited from the game.
            int error = errno;
            if (grandchild < 0 && write(report[1], &error, sizeof error) < 0) _exit(2);
            _exit(grandchild < 0 ? 1 : 0);
        }
        // A blocked signal mask and ignored signals survive exec, so both are reset to keep the
        // game's settings out of the new program.
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        sigaction(SIGPIPE, &defaultAction, nullptr);
        sigaction(SIGCHLD, &defaultAction, nullptr);
        // The copy made by dup2 does not carry the close-on-exec flag, so standard input stays
        // open in the new program.
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        // The browser must not inherit the game's files (the store, sockets).
        if (close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < maxFd; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        // Returns only on failure. The descriptors above were marked rather than closed so that
        // the report pipe can still carry the error from here.
        execv(program.c_str(), argv);
        int error = errno;
        if (write(report[1], &error, sizeof error) < 0) _exit(126);
        _exit(127);
    }
    // Kept before the close calls, which could overwrite errno.
    int forkError = errno;
    // The parent must drop its own write end, or the read below would never see end of file after
    // a successful exec.
    close(report[1]);
    if (devNull >= 0) close(devNull);
    if (child < 0) {
        close(report[0]);
        Log::Error("OpenUrl: cannot open " + url + ": " + std::strerror(forkError));
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    do {
        // Blocks until the exec settles: success closes the last write end and yields 0 bytes,
        // while a failure delivers one int holding errno.
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        Log::Error("OpenUrl: cannot start " + program + " for " + url + ": " + std::strerror(error));
        return false;
    }
    return true;
}

#endif

}  // namespace

bool OpenUrl(std::string_view url) {
    if (std::optional<std::string> reason = RefusalReason(url)) {
        Log::Warning("OpenUrl refused '" + Log::Printable(url) + "': " + *reason);
        return false;
    }
    // The launchers need a terminated string, which a string_view does not promise.
    std::string address(url);
    Log::Info("OpenUrl: opening " + address);
    bool opened = Opener() ? Opener()(address) : LaunchWithSystem(address);
    // Moved only now, after the opener has finished with it; failed attempts are not recorded.
    if (opened) Opened().push_back(std::move(address));
    return opened;
}

void SetUrlOpener(UrlOpener opener) {
    Opener() = std::move(opener);
}
const std::vector<std::string>& OpenedUrls() {
    return Opened();
}
void ClearOpenedUrls() {
    Opened().clear();
}

}  // namespace engine
