#pragma once
// Random picks, shuffling, removal of empty references and debug dumps, each for growable lists
// (std::vector) and for fixed-size arrays (std::array, C arrays, std::span).

#include <array>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Types.h"
#include "engine/services/Random.h"

namespace Vellicor {

namespace collections_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<engine::Ref<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Only reference-like elements can be empty; numbers and texts never are.
template <class T>
constexpr bool kNullable = std::is_pointer_v<T> || std::is_null_pointer_v<T> || IsRef<T>::value ||
                           IsSharedPtr<T>::value || IsOptional<T>::value;

template <class T>
bool IsEmpty(const T& element) {
    if constexpr (kNullable<T>)
        return !static_cast<bool>(element);
    else
        return false;
}

template <class T>
concept Streamable = requires(std::ostream& os, const T& v) {
    os << v;
};

// "(a, b, c)"; appending in place also keeps g++ 12 free of a false -Wrestrict.
inline std::string JoinText(const char* open, std::initializer_list<std::string> parts) {
    std::string out = open;
    bool first = true;
    for (const std::string& p : parts) {
        if (!first) out += ", ";
        out += p;
        first = false;
    }
    out += ')';
    return out;
}

template <class T>
std::string ToText(const T& value);

std::string ObjectText(const engine::SceneObject& o);
std::string ObjectText(const engine::SceneNode& n);
// "name (Type)".
std::string ObjectText(const engine::Component& c);
// "-- Debugging <kind> <name> (<countLabel> = <count>) --"
void LogHeader(std::string_view kind, std::string_view name, std::string_view countLabel, size_t count);

template <class T>
std::string PointeeText(const T* p) {
    if (!p) return "null";
    if constexpr (std::is_base_of_v<engine::Component, T> || std::is_same_v<T, engine::SceneObject> ||
                  std::is_same_v<T, engine::SceneNode>)
        return ObjectText(*p);
    else
        return ToText(*p);
}

template <class T>
std::string ToText(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (IsRef<T>::value) {
        return PointeeText(value.Get());
    } else if constexpr (std::is_pointer_v<T>) {
        return PointeeText(static_cast<const std::remove_pointer_t<T>*>(value));
    } else if constexpr (IsSharedPtr<T>::value) {
        return PointeeText(value.get());
    } else if constexpr (IsOptional<T>::value) {
        return value ? ToText(*value) : std::string("null");
    } else if constexpr (std::is_same_v<T, engine::Vec2>) {
        return JoinText("(", {ToText(value.x), ToText(value.y)});
    } else if constexpr (std::is_same_v<T, engine::Vec3>) {
        return JoinText("(", {ToText(value.x), ToText(value.y), ToText(value.z)});
    } else if constexpr (std::is_same_v<T, engine::Color>) {
        return JoinText("RGBA(", {ToText(value.r), ToText(value.g), ToText(value.b), ToText(value.a)});
    } else if constexpr (std::is_enum_v<T>) {
        return ToText(static_cast<std::underlying_type_t<T>>(value));
    } else {
        static_assert(Streamable<T>, "DebugList / DebugArray need a text form of the element type");
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

template <class Range>
void LogElements(const Range& items, bool inLine) {
    if (inLine) {
        std::string line;
        bool first = true;
        for (const auto& item : items) {
            if (!first) line += ", ";
            line += ToText(item);
            first = false;
        }
        engine::Log::Info(line);
    } else {
        for (const auto& item : items)
            engine::Log::Info(ToText(item));
    }
}

template <class Range>
int RandomIndex(const Range& items) {
    return engine::Random::Range(0, static_cast<int>(std::ranges::size(items)));
}

// Fisher-Yates down to index 2: the step between indices 0 and 1 is never made.
template <class Range>
void ShuffleInPlace(Range& items) {
    using std::swap;
    const int count = static_cast<int>(std::ranges::size(items));
    auto first = std::ranges::begin(items);
    for (int i = count - 1; i > 1; --i) {
        const int k = engine::Random::Range(0, i + 1);
        swap(first[k], first[i]);
    }
}

template <class Range>
auto CopyPresent(const Range& items) {
    std::vector<std::remove_cvref_t<std::ranges::range_value_t<Range>>> out;
    out.reserve(std::ranges::size(items));
    for (const auto& item : items)
        if (!IsEmpty(item)) out.push_back(item);
    return out;
}

template <class Range>
auto PickRandom(const Range& items, const char* form) {
    using T = std::remove_cvref_t<std::ranges::range_value_t<Range>>;
    if (std::ranges::empty(items)) {
        engine::Log::Error(std::string("CollectionsExtensions.GetRandomItem: the ") + form +
                           " is empty; returning an empty element");
        return T{};
    }
    return T(std::ranges::begin(items)[RandomIndex(items)]);
}

}  // namespace collections_detail

// A fixed-size array: std::array, a C array or a span (anything contiguous that is not a list).
template <class R>
concept FixedArray = std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
    !collections_detail::IsVector<std::remove_cvref_t<R>>::value;

class CollectionsExtensions {
  public:
    CollectionsExtensions() = delete;

    // Uniform in [0, count); 0 for an empty collection.
    template <class T, class A>
    static int GetRandomIndex(const std::vector<T, A>& list) {
        return collections_detail::RandomIndex(list);
    }
    template <FixedArray R>
    static int GetRandomIndex(const R& array) {
        return collections_detail::RandomIndex(array);
    }

    // An empty collection logs an error and gives a default (empty) element.
    template <class T, class A>
    static T GetRandomItem(const std::vector<T, A>& list) {
        return collections_detail::PickRandom(list, "list");
    }
    template <FixedArray R>
    static auto GetRandomItem(const R& array) {
        return collections_detail::PickRandom(array, "array");
    }

    // In place. Fewer than three elements stay as they are.
    template <class T, class A>
    static void Shuffle(std::vector<T, A>& list) {
        collections_detail::ShuffleInPlace(list);
    }
    template <FixedArray R>
    static void Shuffle(R&& array) {
        collections_detail::ShuffleInPlace(array);
    }

    // A new collection of the elements that are not empty references, in their order. A reference
    // to a destroyed object reads as empty and is dropped too. Arrays come back as a list, their
    // length being known only once the empty slots are gone.
    template <class T, class A>
    static std::vector<T, A> RemoveNullElements(const std::vector<T, A>& list) {
        std::vector<T, A> out;
        out.reserve(list.size());
        for (const T& item : list)
            if (!collections_detail::IsEmpty(item)) out.push_back(item);
        return out;
    }
    template <FixedArray R>
    static auto RemoveNullElements(const R& array) {
        return collections_detail::CopyPresent(array);
    }

    template <class T, class A>
    static void DebugList(const std::vector<T, A>& list, std::string_view listName, bool inLine) {
        collections_detail::LogHeader("list", listName, "Count", list.size());
        collections_detail::LogElements(list, inLine);
    }
    template <FixedArray R>
    static void DebugArray(const R& array, std::string_view arrayName, bool inLine) {
        collections_detail::LogHeader("array", arrayName, "Length", std::ranges::size(array));
        collections_detail::LogElements(array, inLine);
    }
};

}  // namespace Vellicor
