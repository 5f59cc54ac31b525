#pragma once
// Names of an enumeration's values, for data files and tools. An enum used as a data field
// declares its names once, next to the type, as a function found by argument-dependent lookup:
//
//   enum class Ease : uint8_t { Linear, InQuad, ... };
//   inline constexpr EnumName kEaseNames[] = {{"Linear", Ease::Linear}, {"InQuad", Ease::InQuad}};
//   constexpr EnumNameList EnumNames(Ease) { return kEaseNames; }
//
// An enum nested in a class writes the function as a friend inside the class. Data names a
// value by its name; a number or an unknown name is refused, so every value read is one of these.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace engine {

struct EnumName {
    std::string_view name;
    int64_t value = 0;

    template <class E>
    requires std::is_enum_v<E>
    constexpr EnumName(std::string_view n, E v) : name(n), value(static_cast<int64_t>(v)) {}
};

using EnumNameList = std::span<const EnumName>;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { EnumNames(e) } -> std::convertible_to<EnumNameList>;
};

// The name of `value`, or an empty view when it has none.
template <NamedEnum E>
constexpr std::string_view EnumNameOf(E value) {
    for (const EnumName& n : EnumNames(E{}))
        if (n.value == static_cast<int64_t>(value)) return n.name;
    return {};
}

}  // namespace engine
