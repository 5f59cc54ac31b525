/*
 * Moves between JSON and a program's fields, one named field at a time. EnterField or EnterIndex
 * pushes the current JSON node and a path segment, a Read or Write call works on the top node, and
 * LeaveField or LeaveIndex pops both. These stacks live in a ReadState or WriteState that the
 * caller supplies, so the visitor itself holds little more than a pointer to it. When reading,
 * EnterStruct and LeaveStruct bracket a nested object so that keys no field asked for can be
 * reported. Problems go through Fail, which turns the path into a JSON pointer for the message.
 */
#include "engine/data/JsonFieldVisitor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/data/DataInternal.h"
#include "engine/data/Template.h"

namespace engine {

using detail::Json;

namespace detail {

// Applies the JSON Pointer escapes, so a key holding '/' is not taken for two segments: "a/b~c"
// becomes "a~1b~0c". Working character by character keeps the '~' of an escape just written from
// being escaped again.
std::string EscapePointer(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// A segment with a null name is an array index. Base "/fields" with the segments "items" and 2
// gives "/fields/items/2"; the base is taken as already escaped.
std::string JoinPointer(const std::string& base, const std::vector<PathSegment>& path) {
    std::string out = base;
    for (const auto& s : path) {
        out += '/';
        out += s.name ? EscapePointer(s.name) : std::to_string(s.index);
    }
    return out;
}

// Builds "file: pointer: fault", leaving out the pointer when the fault concerns the file as a
// whole.
std::string Message(const std::string& file, const std::string& pointer, std::string_view fault) {
    // Each part may quote outside text of any length: cut them to what a reader can use.
    constexpr size_t kMaxFault = 1200;
    std::string m = Log::Printable(file, 300);
    if (!pointer.empty()) {
        m += ": ";
        m += Log::Printable(pointer, 300);
    }
    m += ": ";
    m += fault.substr(0, kMaxFault);
    if (fault.size() > kMaxFault) m += "...";
    return m;
}

// The article is part of the result because callers append it straight after "got ". The three
// number types share one answer, as a reader of the file sees no difference between them.
std::string KindOf(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

// Joins the names for error messages, as in "Left, Right, Center"; an empty list gives an empty
// string.
std::string NameChoices(EnumNameList names) {
    std::string out;
    for (const EnumName& n : names) {
        if (!out.empty()) out += ", ";
        out += n.name;
    }
    return out;
}
}  // namespace detail

// ---- visitor ----

JsonFieldVisitor::JsonFieldVisitor(detail::ReadState& state) : FieldVisitor(Mode::Read), read_(&state) {}
// The methods below test read_ to choose a direction, so a writing visitor depends on read_ being
// null.
JsonFieldVisitor::JsonFieldVisitor(detail::WriteState& state) : FieldVisitor(Mode::Write), write_(&state) {}

// Reading may happen without a tree, as when a data asset is loaded; that counts as not cloning.
bool JsonFieldVisitor::IsCloning() const {
    return read_ ? read_->tree && read_->tree->cloneData : write_->cloneData;
}

bool JsonFieldVisitor::Failed() const {
    return read_ ? read_->failed : write_->failed;
}

// Normally the first fault wins: it sets failed, and later calls return at once, so follow-on
// faults cannot replace the cause. EnterField also stops finding fields from then on.
void JsonFieldVisitor::Fail(std::string_view fault) {
    if (read_) {
        if (read_->failed) return;
        std::string message = detail::Message(
            read_->file ? *read_->file : std::string("<data>"),
            detail::JoinPointer(read_->base ? *read_->base : std::string(), read_->path), fault);
        // While content is checked, failed stays false so that reading goes on and one run reports
        // several faults. Each is logged here, and faults tells the caller that logging has been
        // done.
        if (detail::CheckingContent()) {
            Log::Error(message);
            // The count is tested before it grows, so error keeps the first message only.
            if (read_->faults++ == 0) read_->error = std::move(message);
            return;
        }
        read_->failed = true;
        read_->error = std::move(message);
    } else {
        if (write_->failed) return;
        write_->failed = true;
        // Written data has no source file to name, so the message holds just the path and the
        // fault.
        write_->error = detail::JoinPointer(std::string(), write_->path) + ": " + std::string(fault);
    }
}

// Returns true only after pushing a node and a segment, so LeaveField must follow a true result
// and must not follow a false one. False is not an error in itself: the field may simply be absent
// from the data, and then keeps its value.
bool JsonFieldVisitor::EnterField(const char* name) {
    if (read_) {
        detail::ReadState& s = *read_;
        if (s.failed || s.levels.empty()) return false;
        detail::ReadLevel& level = s.levels.back();
        // LeaveStruct compares the data's keys with these names. The pointer is stored, not the
        // text, so the name must outlive the level.
        level.names.push_back(name);
        if (level.single) {
            auto it = level.single->find(name);
            if (it == level.single->end()) return false;
            ++level.hits[0];
            s.nodes.push_back(&*it);
            s.path.push_back({name, 0});
            return true;
        }
        const Json* found = nullptr;
        // Sources are searched from last to first, so a later one overrides an earlier one. The
        // loop continues after a match to count the hit in every source: if sources 0 and 1 both
        // hold "speed", source 1 supplies the value, yet both counters rise and neither key looks
        // unknown later.
        for (size_t i = level.count; i-- > 0;) {
            const detail::FieldSource& src = level.sources[i];
            auto it = src.fields->find(name);
            if (it == src.fields->end()) continue;
            ++level.hits[i];
            if (!found) {
                found = &*it;
                // Faults inside this value must name the file and pointer it came from, so these
                // follow the source that won.
                s.scope = src.scope;
                s.file = src.file.get();
                s.base = &src.pointer;
            }
        }
        if (!found) return false;
        s.nodes.push_back(found);
        s.path.push_back({name, 0});
        return true;
    }
    detail::WriteState& s = *write_;
    if (s.failed) return false;
    // The filter applies at the top level only; once inside the chosen field, the path is no
    // longer empty and its nested fields pass.
    if (s.onlyField && s.path.empty() && std::string_view(name) != s.onlyField) return false;
    Json& parent = *s.nodes.back();
    if (!parent.is_object()) parent = Json::object();
    // Indexing by a new name adds a null value, which the following Write call replaces.
    s.nodes.push_back(&parent[name]);
    s.path.push_back({name, 0});
    return true;
}

void JsonFieldVisitor::LeaveField() {
    if (read_) {
        read_->nodes.pop_back();
        read_->path.pop_back();
    } else {
        write_->nodes.pop_back();
        write_->path.pop_back();
    }
}

// The index must be below the count given by ReadArray or passed to WriteArray, since indexing a
// const array does no range check. WriteArray has already made the elements, so the array need not
// grow while pointers into it are on the stack.
void JsonFieldVisitor::EnterIndex(size_t index) {
    if (read_) {
        read_->nodes.push_back(&(*read_->nodes.back())[index]);
        read_->path.push_back({nullptr, index});
    } else {
        write_->nodes.push_back(&(*write_->nodes.back())[index]);
        write_->path.push_back({nullptr, index});
    }
}

void JsonFieldVisitor::LeaveIndex() {
    LeaveField();
}

// Opens a level with a single source, the current node, and one hit counter. When it returns false
// no level was pushed, so LeaveStruct must not be called.
bool JsonFieldVisitor::EnterStruct() {
    const Json& j = *read_->nodes.back();
    if (!j.is_object()) {
        Fail("expected an object, got " + detail::KindOf(j));
        return false;
    }
    read_->levels.push_back({nullptr, 0, &j, std::vector<uint32_t>(1, 0), {}, read_->path.size()});
    return true;
}

// Closes a level of fields: every key in the data must be a field the list named.
void JsonFieldVisitor::LeaveStruct() {
    detail::ReadState& s = *read_;
    // The level is removed before the failure test, so the stack stays balanced even when reading
    // has already failed.
    detail::ReadLevel level = std::move(s.levels.back());
    s.levels.pop_back();
    if (s.failed) return;
    auto named = [&](const std::string& key) {
        return std::any_of(level.names.begin(), level.names.end(), [&](const char* n) { return key == n; });
    };
    // Returns a pointer to the key inside the document, or null when the fields account for every
    // key.
    auto unknownKey = [&](const Json& fields) -> const std::string* {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!named(it.key())) return &it.key();
        return nullptr;
    };
    auto report = [&](const std::string& key) {
        s.path.resize(level.depth);
        s.path.push_back({key.c_str(), 0});
        Fail("unknown field \"" + key + "\"");
    };
    // Checking content names every unknown key; otherwise the first refuses the asset.
    auto reportAll = [&](const Json& fields) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            if (!named(it.key())) report(it.key());
    };
    if (level.single) {
        // Keys in an object are unique, so when each field is entered once, equal counts prove
        // that no key is unknown, and the slower search is skipped. Three keys with two hits leave
        // one key to find.
        if (level.hits[0] == level.single->size()) return;
        if (detail::CheckingContent())
            reportAll(*level.single);
        else if (const std::string* key = unknownKey(*level.single))
            report(*key);
        return;
    }
    // Each source is checked against the same names, but with its own file and pointer, so the
    // message points to the file that holds the stray key.
    for (size_t i = 0; i < level.count; ++i) {
        if (level.hits[i] == level.sources[i].fields->size()) continue;
        s.file = level.sources[i].file.get();
        s.base = &level.sources[i].pointer;
        if (detail::CheckingContent()) {
            reportAll(*level.sources[i].fields);
            continue;
        }
        if (const std::string* key = unknownKey(*level.sources[i].fields)) {
            report(*key);
            return;
        }
    }
}

// ---- reading ----

namespace {

// Whether a float written for an integer field is a whole number in [min, max]. max as a double
// may round up past the type (2^63 for int64, 2^64 for uint64): compare strictly there.
template <class T>
bool WholeWithin(double d, T min, T max) {
    const double top = static_cast<double>(max);
    // For max 255 the double is exact, so 255.0 is allowed. For the int64 maximum it rounds to
    // 2^63, which fails the first test; that also prevents the cast back, which would overflow.
    const bool exactTop = top < std::ldexp(1.0, std::numeric_limits<T>::digits) && static_cast<T>(top) == max;
    const bool inRange = d >= static_cast<double>(min) && (exactTop ? d <= top : d < top);
    // 3.0 passes and 3.5 does not. NaN fails because its comparisons are false, and infinity fails
    // the range test.
    return std::floor(d) == d && inRange;
}

}  // namespace

// There is no conversion: 0, 1 and "true" are refused. On failure out keeps its value.
bool JsonFieldVisitor::ReadBool(bool& out) {
    const Json& j = *read_->nodes.back();
    if (!j.is_boolean()) {
        Fail("expected true or false, got " + detail::KindOf(j));
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool JsonFieldVisitor::ReadSigned(int64_t& out, int64_t min, int64_t max) {
    const Json& j = *read_->nodes.back();
    // The library's is_number_integer is also true for unsigned values, so this case must come
    // first; otherwise a value above the int64 maximum would be read as signed.
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        // Comparing as unsigned catches large values before the cast below. It needs a max that is
        // not negative, as a negative one would turn into a huge limit.
        if (u > static_cast<uint64_t>(max)) {
            Fail("integer " + std::to_string(u) + " is out of range");
            return false;
        }
        out = static_cast<int64_t>(u);
        return true;
    }
    if (j.is_number_integer()) {
        const int64_t x = j.get<int64_t>();
        if (x < min || x > max) {
            Fail("integer " + std::to_string(x) + " is out of range");
            return false;
        }
        out = x;
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // A whole number written as a float is accepted, so 1e3 reads as 1000.
        if (WholeWithin(d, min, max)) {
            out = static_cast<int64_t>(d);
            return true;
        }
        Fail("expected an integer, got " + j.dump());
        return false;
    }
    Fail("expected an integer, got " + detail::KindOf(j));
    return false;
}

bool JsonFieldVisitor::ReadUnsigned(uint64_t& out, uint64_t max) {
    const Json& j = *read_->nodes.back();
    // A non-negative number may also be stored as signed, for example after WriteSigned, so both
    // forms are accepted.
    if (j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0)) {
        const uint64_t u = j.get<uint64_t>();
        if (u > max) {
            Fail("integer " + std::to_string(u) + " is out of range");
            return false;
        }
        out = u;
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        if (WholeWithin(d, uint64_t{0}, max)) {
            out = static_cast<uint64_t>(d);
            return true;
        }
    }
    // Negative integers arrive here, and so do floats that are fractional or outside the range,
    // which fell through the test above.
    if (j.is_number()) {
        Fail("expected a non-negative integer, got " + j.dump());
        return false;
    }
    Fail("expected an integer, got " + detail::KindOf(j));
    return false;
}

// Integers are accepted too; beyond 2^53 the conversion to double may round them.
bool JsonFieldVisitor::ReadNumber(double& out) {
    const Json& j = *read_->nodes.back();
    if (!j.is_number()) {
        Fail("expected a number, got " + detail::KindOf(j));
        return false;
    }
    out = j.get<double>();
    return true;
}

bool JsonFieldVisitor::ReadString(std::string& out) {
    const Json& j = *read_->nodes.back();
    if (!j.is_string()) {
        Fail("expected a string, got " + detail::KindOf(j));
        return false;
    }
    out = j.get<std::string>();
    return true;
}

// The length must match exactly. Items are stored as they are read, so a fault at item 2 leaves
// items 0 and 1 already changed in out.
bool JsonFieldVisitor::ReadFloats(float* out, int count) {
    const Json& j = *read_->nodes.back();
    if (!j.is_array() || j.size() != static_cast<size_t>(count)) {
        Fail("expected an array of " + std::to_string(count) + " numbers, got " +
             (j.is_array() ? "an array of " + std::to_string(j.size()) : detail::KindOf(j)));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!j[i].is_number()) {
            Fail("expected an array of " + std::to_string(count) + " numbers, item " + std::to_string(i) +
                 " is " + detail::KindOf(j[i]));
            return false;
        }
        out[i] = static_cast<float>(j[i].get<double>());
    }
    return true;
}

namespace {
// Returns -1 for a character that is not a hex digit, which zero could not signal.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool JsonFieldVisitor::ReadColor(Color& out) {
    const Json& j = *read_->nodes.back();
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float ch[4] = {1, 1, 1, 1};
            bool ok = true;
            // i walks the digit pairs and k the channels: "#FF8000" gives 255, 128 and 0, so 1.0,
            // about 0.502 and 0. Alpha keeps its starting 1 unless a fourth pair is present. The
            // accepted lengths are odd, so i + 1 stays inside the string.
            for (size_t i = 1, k = 0; i < s.size(); i += 2, ++k) {
                const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
                if (hi < 0 || lo < 0) ok = false;
                ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = Color(ch[0], ch[1], ch[2], ch[3]);
                return true;
            }
        }
        Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + s + "\"");
        return false;
    }
    // Array parts use the scale where 1 is full strength and are neither divided by 255 nor
    // clamped, so values above 1 pass through.
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float ch[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                Fail("expected a colour [r, g, b] or [r, g, b, a] of numbers");
                return false;
            }
            ch[i] = static_cast<float>(j[i].get<double>());
        }
        out = Color(ch[0], ch[1], ch[2], ch[3]);
        return true;
    }
    Fail("expected a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\", got " + detail::KindOf(j));
    return false;
}

bool JsonFieldVisitor::ReadEnum(int64_t& out, EnumNameList names) {
    const Json& j = *read_->nodes.back();
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        // Names are compared exactly, including case.
        for (const EnumName& n : names)
            if (n.name == s) {
                out = n.value;
                return true;
            }
        Fail("unknown name \"" + s + "\" (one of: " + detail::NameChoices(names) + ")");
        return false;
    }
    if (j.is_number_integer() || j.is_number_unsigned()) {
        // Clones copy the value itself; data must name it.
        const bool clone = read_->tree && read_->tree->cloneData;
        // An unsigned number above the int64 maximum cannot equal an enum value. x is then 0, and
        // the fits test in the loop keeps it from matching a name whose value is 0.
        const bool fits = !j.is_number_unsigned() || j.get<uint64_t>() <= uint64_t(INT64_MAX);
        const int64_t x = fits ? j.get<int64_t>() : 0;
        for (const EnumName& n : names)
            if (fits && n.value == x) {
                // WriteEnum stores the bare number when cloning, so it is taken back here. Even in
                // a clone the number must belong to a listed name.
                if (clone) {
                    out = x;
                    return true;
                }
                Fail("expected a name, got the number " + j.dump() + " (write \"" + std::string(n.name) +
                     "\"; one of: " + detail::NameChoices(names) + ")");
                return false;
            }
        Fail("expected a name, got the number " + j.dump() + " (one of: " + detail::NameChoices(names) + ")");
        return false;
    }
    Fail("expected a name (one of: " + detail::NameChoices(names) + "), got " + detail::KindOf(j));
    return false;
}

// The caller uses the count to step through the items with EnterIndex. An empty array is valid and
// gives 0.
bool JsonFieldVisitor::ReadArray(size_t& count) {
    const Json& j = *read_->nodes.back();
    if (!j.is_array()) {
        Fail("expected an array, got " + detail::KindOf(j));
        return false;
    }
    count = j.size();
    return true;
}

}  // namespace engine
