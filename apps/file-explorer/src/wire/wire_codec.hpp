// The binary body encoding the share and received-file services speak: LEB128 varints,
// alternatives, optionals, UUIDs, fixed keys, lists and texts, with a reader that names what failed.
#pragma once

#include "platform/ui/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::wire {

using Bytes = std::vector<std::uint8_t>;
using Uuid = std::array<std::uint8_t, 16>;
using Key32 = std::array<std::uint8_t, 32>;

// A body is at most this long in either direction; the frame's 4-byte length says how long.
constexpr std::size_t max_body = 131072;

class Writer {
public:
    void varint(std::uint64_t value);
    void boolean(bool value) { m_out.push_back(value ? 1 : 0); }
    void uuid(Uuid const& id);
    void key(Key32 const& key) { m_out.insert(m_out.end(), key.begin(), key.end()); }
    void text(std::string_view text);
    template <class T, class Put>
    void optional(std::optional<T> const& value, Put put)
    {
        m_out.push_back(value ? 1 : 0);
        if (value)
            put(*value);
    }
    Bytes take() { return std::move(m_out); }

private:
    Bytes m_out;
};

// Reads a body front to back. The first failure latches: later reads return neutral values and
// `finish` reports it.
class Reader {
public:
    explicit Reader(std::span<std::uint8_t const> body)
        : m_body(body)
    {
    }

    std::uint64_t varint();
    std::uint16_t u16() { return narrow<std::uint16_t>(varint(), "u16"); }
    std::uint32_t u32() { return narrow<std::uint32_t>(varint(), "u32"); }
    bool boolean();
    Uuid uuid();
    Key32 key();
    std::string text();
    // An alternative's index, refused when it is not below `count`.
    std::size_t alternative(std::size_t count);
    // The presence byte of an optional value.
    bool present();
    // A list's count, refused when it cannot fit in what is left (each item is at least one byte).
    std::size_t count(std::size_t smallest_item = 1);

    bool ok() const { return m_error.empty(); }
    // Success when every byte was read; else the first problem, or "N trailing bytes after value".
    [[nodiscard]] platform::Result<void> finish() const;

private:
    template <class T>
    T narrow(std::uint64_t v, char const* what)
    {
        if (v > static_cast<T>(-1)) {
            fail(std::string("value out of range for ") + what);
            return 0;
        }
        return static_cast<T>(v);
    }
    bool take(std::size_t n, std::span<std::uint8_t const>& out);
    void fail(std::string what);

    std::span<std::uint8_t const> m_body;
    std::size_t m_pos = 0;
    std::string m_error;
};

// The 4-byte big-endian length followed by the body.
[[nodiscard]] Bytes frame(std::span<std::uint8_t const> body);
[[nodiscard]] std::uint32_t frame_length(std::span<std::uint8_t const, 4> header);

// Lower-case hex of the bytes (tests and logs).
[[nodiscard]] std::string to_hex(std::span<std::uint8_t const> bytes);

}
