/*
 * Reads and writes PNG text chunks directly on the byte stream. read_png_text walks the chunks
 * after the signature until the image data, collecting tEXt pairs and iTXt pairs whose compression
 * flag is zero. with_png_text copies the signature and header chunk, inserts one tEXt chunk per
 * pair with its length and CRC, then copies the rest of the file unchanged. png_crc32 uses a table
 * computed at compile time.
 */
#include "platform/services/thumbnails/png_text.hpp"

#include <array>
#include <cstring>

namespace platform::services {

namespace {

constexpr std::uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
// Thumbnails carry a few short texts; more than this is not a thumbnail's.
constexpr std::size_t max_chunks_before_data = 256;

// One entry per byte value for png_crc32, filled in at compile time.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t read_be32(std::uint8_t const* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

std::string_view as_text(std::span<std::uint8_t const> bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), bytes.size() };
}

// iTXt: keyword, NUL, compression flag, method, language tag, NUL, translated keyword, NUL, text.
std::optional<std::pair<std::string, std::string>> international_text(std::string_view data)
{
    auto const key_end = data.find('\0');
    // The byte after the keyword's NUL is the compression flag, and entries with a non-zero flag
    // are skipped. The language tag is searched for from key_end + 3, past the flag and the method
    // byte.
    if (key_end == std::string_view::npos || key_end + 3 > data.size() || data[key_end + 1] != 0)
        return std::nullopt;
    auto const language_end = data.find('\0', key_end + 3);
    auto const translated_end = language_end == std::string_view::npos ? language_end : data.find('\0', language_end + 1);
    if (translated_end == std::string_view::npos)
        return std::nullopt;
    // E.g. "Title\0\0\0en\0\0Hi" gives ("Title", "Hi").
    return std::pair { std::string(data.substr(0, key_end)), std::string(data.substr(translated_end + 1)) };
}

}

// The running value is inverted on the way in and out, so a call can continue from an earlier
// result and a fresh CRC starts at 0.
std::uint32_t png_crc32(std::span<std::uint8_t const> bytes, std::uint32_t crc)
{
    crc = ~crc;
    for (auto b : bytes)
        crc = crc_table[(crc ^ b) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::optional<PngText> read_png_text(std::span<std::uint8_t const> png)
{
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0)
        return std::nullopt;
    PngText out;
    std::size_t pos = 8;
    // Each chunk has 12 bytes of length, type and CRC around its data, and the CRC is not checked
    // here. Running out of bytes or passing max_chunks_before_data chunks before the image data
    // returns nothing.
    for (std::size_t i = 0; i < max_chunks_before_data && pos + 12 <= png.size(); ++i) {
        std::size_t const length = read_be32(png.data() + pos);
        // Compared against the remaining size so that a huge declared length cannot wrap; pos + 12
        // ≤ size holds here.
        if (length > png.size() - pos - 12)
            return std::nullopt;
        std::string_view const type = as_text(png.subspan(pos + 4, 4));
        std::string_view const data = as_text(png.subspan(pos + 8, length));
        // Text chunks after the image data are never read.
        if (type == "IDAT" || type == "IEND")
            return out;
        if (type == "tEXt") {
            auto const nul = data.find('\0');
            if (nul != std::string_view::npos)
                out.emplace_back(std::string(data.substr(0, nul)), std::string(data.substr(nul + 1)));
        } else if (type == "iTXt") {
            if (auto entry = international_text(data))
                out.push_back(std::move(*entry));
        }
        pos += 12 + length;
    }
    return std::nullopt;
}

std::optional<std::string> png_text_value(PngText const& text, std::string_view key)
{
    for (auto const& [k, v] : text)
        if (k == key)
            return v;
    return std::nullopt;
}

Result<std::vector<std::uint8_t>> with_png_text(std::span<std::uint8_t const> png, PngText const& text)
{
    // The 8-byte signature plus the header chunk (12 bytes of framing around 13 data bytes), 33
    // bytes in all.
    constexpr std::size_t header_end = 8 + 12 + 13;
    if (png.size() < header_end || std::memcmp(png.data(), signature, 8) != 0 || as_text(png.subspan(12, 4)) != "IHDR"
        || read_be32(png.data() + 8) != 13)
        return error("not a PNG image");
    std::vector<std::uint8_t> out(png.begin(), png.begin() + header_end);
    for (auto const& [key, value] : text) {
        // One bad pair fails the whole call, so no partial PNG comes out.
        if (key.empty() || key.size() > 79 || key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
            return error("PNG text keys are 1 to 79 characters and texts hold no NUL");
        std::vector<std::uint8_t> chunk { 't', 'E', 'X', 't' };
        chunk.insert(chunk.end(), key.begin(), key.end());
        chunk.push_back(0);
        chunk.insert(chunk.end(), value.begin(), value.end());
        // The length counts only the data, leaving out the 4 type bytes, while the CRC covers the
        // type and the data together.
        append_be32(out, std::uint32_t(chunk.size() - 4));
        out.insert(out.end(), chunk.begin(), chunk.end());
        append_be32(out, png_crc32(chunk));
    }
    out.insert(out.end(), png.begin() + header_end, png.end());
    return out;
}

}
