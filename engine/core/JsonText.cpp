/*
 * Reads regular files up to a size limit, parses JSON under limits on depth, entries and text
 * length, and prints values for messages. ParseJsonText runs nlohmann's parser over a
 * CountingIterator, with LimitedSax building the document and refusing what breaks a limit or
 * repeats a key. The iterator and the handler share one pointer, reached, from which a refusal
 * gets its place in the text. Results reach the caller's output only on success; otherwise fault
 * says what went wrong.
 */
#include "engine/core/JsonText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "engine/core/Limits.h"

namespace engine {

using Json = nlohmann::json;

namespace {

// Closes a descriptor however the read ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Walks the text like a pointer and publishes how far the parser has read, so a limit that
// trips inside a callback can name its line and column.
struct CountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    // Copies of the iterator share this counter, so it follows the parser whichever copy moves.
    // The end iterator leaves it null.
    const char** reached = nullptr;

    reference operator*() const { return *at; }
    CountingIterator& operator++() {
        ++at;
        if (reached) *reached = at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
    bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

std::string LineAndColumn(std::string_view text, size_t at) {
    at = std::min(at, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the document as nlohmann's own parser does, within the limits, and remembers where
// and why it stopped.
class LimitedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

  public:
    LimitedSax(Json& root, const char* const* reached, const char* begin)
        : Base(root, false), reached_(reached), begin_(begin) {}

    bool failed = false;
    size_t position = 0;
    std::string reason;
    // True when position is already a byte offset, set by Limit or Duplicate; false when it is the
    // parser's count of bytes read.
    bool limit = false;

    // The base's handlers are not virtual: these hide them, and take effect because sax_parse is
    // given the type LimitedSax. Returning false stops the parser, so a refused value is never
    // stored.
    bool null() { return Entry() && Base::null(); }
    bool boolean(bool v) { return Entry() && Base::boolean(v); }
    bool number_integer(number_integer_t v) { return Entry() && Base::number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return Entry() && Base::number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) { return Entry() && Base::number_float(v, s); }
    bool string(string_t& v) {
        if (v.size() > limits::kMaxTextBytes)
            return Limit("a text of " + std::to_string(v.size()) + " bytes", limits::kMaxTextBytes, " bytes");
        return Entry() && Base::string(v);
    }
    bool binary(binary_t& v) { return Entry() && Base::binary(v); }
    // A key is not counted as an entry, since its value will be: {"a": 1} counts one.
    bool key(string_t& v) {
        if (v.size() > limits::kMaxKeyBytes)
            return Limit("a key of " + std::to_string(v.size()) + " bytes", limits::kMaxKeyBytes, " bytes");
        // The parser would keep the last of two and drop the first without a word.
        if (!keys_.empty() && !keys_.back().insert(v).second) return Duplicate(v);
        return Base::key(v);
    }
    bool start_object(std::size_t n) {
        if (!Open()) return false;
        // Arrays push no set. A key can only arrive while an object is innermost, so keys_.back()
        // is then that object's set.
        keys_.emplace_back();
        return Base::start_object(n);
    }
    bool start_array(std::size_t n) { return Open() && Base::start_array(n); }
    bool end_object() {
        counts_.pop_back();
        keys_.pop_back();
        return Base::end_object();
    }
    bool end_array() {
        counts_.pop_back();
        return Base::end_array();
    }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
        if (!failed) {
            failed = true;
            // at counts bytes read, one more than the offset of the last. For "[1e999]" the parser
            // reports 6; taking off the 5 of the number and adding 1 gives 2, which ParseJsonText
            // turns into offset 1, column 2.
            position = at;
            // A number too large for a double is named where it starts.
            if (e.id == 406 && token.size() < at) position = at - token.size() + 1;
            // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
            std::string why = e.what();
            const auto tag = why.find("] ");
            if (tag != std::string::npos) why = why.substr(tag + 2);
            const auto colon = why.find(": ", why.find("parse error"));
            if (why.starts_with("parse error") && colon != std::string::npos) why = why.substr(colon + 2);
            reason = why;
        }
        return false;
    }

  private:
    bool Entry() {
        // The outermost value has no container and goes uncounted. Exactly kMaxJsonEntries entries
        // pass; the next one is refused.
        if (!counts_.empty() && ++counts_.back() > limits::kMaxJsonEntries)
            return Limit("more entries in one array or object", limits::kMaxJsonEntries, "");
        return true;
    }
    // A container counts as an entry of its parent first, then gets its own counter. The size of
    // counts_ is the current depth, so the two pops at the end handlers must match this push.
    bool Open() {
        if (!Entry()) return false;
        if (counts_.size() >= limits::kMaxJsonDepth)
            return Limit("arrays and objects nested deeper", limits::kMaxJsonDepth, " levels");
        counts_.push_back(0);
        return true;
    }
    bool Limit(const std::string& what, size_t max, const char* unit) {
        failed = true;
        limit = true;
        // Where the parser had read to: the opening bracket, or the closing quote of a text.
        position = static_cast<size_t>(*reached_ - begin_);
        if (position > 0) --position;
        reason = what + " than the limit allows (the limit is " + std::to_string(max) + unit + ")";
        if (what.starts_with("a text") || what.starts_with("a key"))
            reason = what + ", past the limit of " + std::to_string(max) + unit;
        return false;
    }

    bool Duplicate(const std::string& key) {
        failed = true;
        limit = true;  // located like a limit: at the key's closing quote
        position = static_cast<size_t>(*reached_ - begin_);
        if (position > 0) --position;
        // Cut and stripped of control characters, so a long key or one holding a newline cannot
        // break up the message.
        std::string shown = key.substr(0, 200);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = '?';
        reason = "duplicate key \"" + shown +
                 "\" in one object (each key is written once; the later one would replace the first)";
        return false;
    }

    const char* const* reached_;
    const char* begin_;
    std::vector<size_t> counts_;
    std::vector<std::unordered_set<std::string>> keys_;  // of each object open, innermost last
};

}  // namespace

bool ReadLimitedFile(const std::filesystem::path& path, std::string& text, std::string& fault) {
    Descriptor file;
    // Non-blocking, so a pipe without a writer cannot hang the open.
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) {
        fault =
            errno == ENOENT ? "missing file" : std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (fstat(file.fd, &info) != 0) {
        fault = std::string("cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        fault = S_ISDIR(info.st_mode) ? "is a folder, not a file"
                                      : "not a regular file (a device, pipe or socket)";
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > limits::kMaxFileBytes) {
        fault = "is " + std::to_string(info.st_size) + " bytes, past the limit of " +
                std::to_string(limits::kMaxFileBytes) + " bytes";
        return false;
    }
    // The file may grow while it is read: never take more than the limit.
    std::string data;
    // The spare byte lets the end be seen without growing: a 100-byte file fills 100 of 101, and
    // the next read returns 0. It also keeps an empty file from giving a zero-length buffer.
    data.resize(static_cast<size_t>(info.st_size) + 1);
    size_t got = 0;
    while (true) {
        if (got == data.size()) {
            // Growth is capped at one byte past the limit; filling that byte is proof enough that
            // the file is too big.
            if (data.size() > limits::kMaxFileBytes) break;
            data.resize(std::min(data.size() * 2, limits::kMaxFileBytes + 1));
        }
        const ssize_t n = read(file.fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fault = std::string("read error (") + std::strerror(errno) + ")";
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > limits::kMaxFileBytes) {
        fault = "is past the limit of " + std::to_string(limits::kMaxFileBytes) + " bytes";
        return false;
    }
    data.resize(got);
    text = std::move(data);
    return true;
}

bool ParseJsonText(std::string_view text, Json& out, std::string& fault) {
    const char* reached = text.data();
    CountingIterator first{text.data(), &reached};
    CountingIterator last{text.data() + text.size(), nullptr};
    Json result;
    LimitedSax sax(result, &reached, text.data());
    bool ok = false;
    try {
        // sax_parse is strict by default, so anything but whitespace after the document is a fault
        // too.
        ok = Json::sax_parse(first, last, &sax) && !sax.failed;
    } catch (const std::exception& e) {
        // Not expected (the handler takes every fault); still a message, never a crash.
        fault = std::string("malformed JSON: ") + e.what();
        return false;
    }
    if (ok) {
        out = std::move(result);
        return true;
    }
    // The parser's position counts the byte it stopped on.
    const size_t at = sax.limit ? sax.position : (sax.position == 0 ? 0 : sax.position - 1);
    // A limit or a repeated key goes without the "malformed JSON" prefix, because the text may be
    // well formed.
    fault = (sax.limit ? "" : "malformed JSON at ") + LineAndColumn(text, at) + ": " +
            (sax.reason.empty() ? std::string("unexpected end") : sax.reason);
    return false;
}

std::string ShowJson(const Json& value, size_t maxShown) {
    std::string shown;
    try {
        // Invalid UTF-8 is replaced rather than thrown on. Output is pure ASCII, so the cut below
        // cannot split a character; with maxShown 40 the result is at most 43 bytes, dots
        // included.
        shown = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        shown = "(unprintable)";
    }
    if (shown.size() > maxShown) {
        shown.resize(maxShown);
        shown += "...";
    }
    return shown;
}

}  // namespace engine
