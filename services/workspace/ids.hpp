// Identifiers of records and versions (16 random bytes), content digests and actor keys.
#pragma once

#include "platform/ui/hex.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace workspace {

using Id = std::array<std::uint8_t, 16>;
using Digest = std::array<std::uint8_t, 32>;

// A random version-4 UUID.
Id random_id();
// Hyphenated lower-case text, as the projections carry it.
std::string format_uuid(Id const& id);
// Hyphenated, 32 digits, braced or urn:uuid: forms, in either case.
std::optional<Id> parse_uuid(std::string_view text);
inline bool is_nil(Id const& id) { return id == Id {}; }
std::string to_hex(std::span<std::uint8_t const> bytes);
std::optional<Digest> digest_from_hex(std::string_view text);

// Exactly 2 × N hex digits (either case, or lower case only when asked) as N bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> bytes_from_hex(std::string_view hex, bool lower_case_only = false)
{
    if (hex.size() != 2 * N)
        return std::nullopt;
    std::array<std::uint8_t, N> out {};
    for (std::size_t i = 0; i < 2 * N; ++i) {
        char const c = hex[i];
        int const value = platform::hex_digit_value(c);
        if (value < 0 || (lower_case_only && c >= 'A' && c <= 'F'))
            return std::nullopt;
        out[i / 2] = static_cast<std::uint8_t>(i % 2 ? out[i / 2] | value : value << 4);
    }
    return out;
}

// SHA-256 of a byte string.
Digest sha256(std::string_view bytes);

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> bytes_from_blob(void const* data, int size)
{
    if (!data || size != static_cast<int>(N))
        return std::nullopt;
    std::array<std::uint8_t, N> out {};
    auto const* p = static_cast<std::uint8_t const*>(data);
    for (std::size_t i = 0; i < N; ++i)
        out[i] = p[i];
    return out;
}

}
