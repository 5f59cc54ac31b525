#pragma once
// std::bit_cast for libraries that lack it (the browser build's).

#include <cstring>
#include <type_traits>

namespace engine {

// The bytes of one trivially copyable value read as another of the same size.
template <class To, class From>
To BitCast(const From& from) {
    static_assert(sizeof(To) == sizeof(From));
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

}  // namespace engine
