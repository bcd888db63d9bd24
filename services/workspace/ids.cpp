/*
 * Makes and reads the identifiers and digests: random version-4 UUIDs, lower-case hex text,
 * SHA-256 through libsodium, and UUID parsing that reduces several spellings to 32 hex digits
 * before bytes_from_hex decodes them.
 */
#include "ids.hpp"
#include "result.hpp"

#include <sodium.h>

#include <cstring>

namespace workspace {

std::string system_error(std::string const& what, int err)
{
    // For example, ("create the identity file x", EEXIST) becomes "create the identity file x:
    // File exists".
    return what + ": " + std::strerror(err);
}

Id random_id()
{
    Id id {};
    randombytes_buf(id.data(), id.size());
    // The high nibble of byte 6 becomes 4 (the version), and the top two bits of byte 8 become 10
    // (the variant); all other bits stay random.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
    return id;
}

std::string to_hex(std::span<std::uint8_t const> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High nibble first, so the byte 0xa5 becomes "a5".
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string format_uuid(Id const& id)
{
    std::string hex = to_hex(id);
    // The 32 digits split 8-4-4-4-12 with hyphens, giving 36 characters.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20);
}

// Digests must be exactly 64 lower-case hex digits.
std::optional<Digest> digest_from_hex(std::string_view text) { return bytes_from_hex<32>(text, true); }

Digest sha256(std::string_view bytes)
{
    Digest out {};
    crypto_hash_sha256(out.data(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return out;
}

std::optional<Id> parse_uuid(std::string_view text)
{
    // 45 is the 9-character prefix plus 36; the prefix is accepted only all lower or all upper
    // case.
    if (text.size() == 45 && (text.starts_with("urn:uuid:") || text.starts_with("URN:UUID:")))
        text.remove_prefix(9);
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    std::string digits;
    if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Hyphens must be at exactly these four positions and nowhere else; the 32 remaining
            // characters are checked as hex, in either case, by bytes_from_hex.
            bool const dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash != (text[i] == '-'))
                return std::nullopt;
            if (!dash)
                digits.push_back(text[i]);
        }
    } else if (text.size() == 32) {
        digits = text;
    } else {
        return std::nullopt;
    }
    return bytes_from_hex<16>(digits);
}

}
