/*
 * Converts UUIDs between 16 raw bytes and text, and makes random version 4 UUIDs. parse_uuid
 * chooses the form by length alone, strips braces or the urn prefix, drops the four hyphens at
 * fixed places, and passes 32 hex digits to parse_plain.
 */
#include "model/uuid.hpp"

#include "platform/ui/hex.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace file_explorer::model {

namespace {

using platform::hex_digit_value;

// Expects at least 32 characters, and callers pass exactly 32. Each pair of digits makes one byte,
// high digit first.
std::optional<Uuid> parse_plain(std::string_view hex)
{
    Uuid id {};
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex_digit_value(hex[2 * i]), lo = hex_digit_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return id;
}

std::optional<Uuid> parse_hyphenated(std::string_view text)
{
    // Hyphens at 8, 13, 18 and 23 give groups of 8-4-4-4-12 digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::string plain;
    plain.reserve(32);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23)
            plain.push_back(text[i]);
    return parse_plain(plain);
}

}

std::optional<Uuid> parse_uuid(std::string_view text)
{
    constexpr std::string_view urn = "urn:uuid:";
    switch (text.size()) {
    case 32: return parse_plain(text);
    case 36: return parse_hyphenated(text);
    case 38:
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        return parse_hyphenated(text.substr(1, 36));
    case 45:
        if (!text.starts_with(urn))
            return std::nullopt;
        return parse_hyphenated(text.substr(urn.size()));
    default: return std::nullopt;
    }
}

std::string format_uuid(Uuid const& id)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[id[i] >> 4]);
        out.push_back(digits[id[i] & 0xF]);
    }
    return out;
}

bool is_nil(Uuid const& id)
{
    for (auto b : id)
        if (b)
            return false;
    return true;
}

Uuid random_uuid()
{
    Uuid id {};
    std::size_t filled = 0;
    // getrandom may fill only part of the buffer or be interrupted, so it is retried until full.
    // Any error other than EINTR stops the loop.
    while (filled < id.size()) {
        ssize_t const n = getrandom(id.data() + filled, id.size() - filled, 0);
        if (n > 0)
            filled += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    // On failure, the fallback refills all 16 bytes, not only the missing ones.
    if (filled < id.size()) {
        std::random_device device;
        for (auto& b : id)
            b = static_cast<std::uint8_t>(device());
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to 10, the standard variant.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
    return id;
}

}
