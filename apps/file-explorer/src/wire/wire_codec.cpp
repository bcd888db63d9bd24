/*
 * Implements the body codec's Writer and Reader and the 4-byte length frame. Writer appends to one
 * byte vector: varints as 7-bit groups, lowest first, with the high bit meaning another byte
 * follows; UUIDs and texts as a varint length and then the bytes; keys as their raw 32 bytes.
 * Reader walks a span with a single cursor, and every read goes through take, which refuses to
 * pass the end and does nothing once a failure is latched. A caller can therefore read a whole
 * message and check it once with finish. frame and frame_length write and read the big-endian
 * length that goes in front of each body.
 */
#include "wire/wire_codec.hpp"

#include "platform/ui/hex.hpp"

#include <algorithm>

namespace file_explorer::wire {

// Example: 300 is 0b10'0101100, written as 0xAC (the low 7 bits 0x2C with the continuation bit
// set) and then 0x02; the do-while makes 0 emit the single byte 0x00.
void Writer::varint(std::uint64_t value)
{
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        m_out.push_back(byte);
    } while (value);
}

void Writer::uuid(Uuid const& id)
{
    // The length is always 16; it is written so the reader can check it.
    varint(id.size());
    m_out.insert(m_out.end(), id.begin(), id.end());
}

void Writer::text(std::string_view text)
{
    varint(text.size());
    m_out.insert(m_out.end(), text.begin(), text.end());
}

void Reader::fail(std::string what)
{
    // Only the first failure is kept, so the message names where reading first went wrong and not
    // what followed from it.
    if (m_error.empty())
        m_error = std::move(what);
}

bool Reader::take(std::size_t n, std::span<std::uint8_t const>& out)
{
    if (!ok())
        return false;
    // Written as a comparison with the bytes left, not as m_pos + n, so a huge n cannot wrap
    // around; m_pos never passes the end, so the subtraction cannot underflow.
    if (n > m_body.size() - m_pos) {
        fail("unexpected end of input");
        return false;
    }
    out = m_body.subspan(m_pos, n);
    m_pos += n;
    return true;
}

std::uint64_t Reader::varint()
{
    std::uint64_t value = 0;
    // shift runs 0, 7, …, 63, so the tenth byte is read at shift 63.
    for (int shift = 0;; shift += 7) {
        std::span<std::uint8_t const> b;
        if (!take(1, b))
            return 0;
        std::uint64_t const bits = b[0] & 0x7F;
        // The tenth byte may carry only the top bit of a 64-bit value.
        if (shift == 63 && bits > 1) {
            fail("varint overflows 64 bits");
            return 0;
        }
        value |= bits << shift;
        if (!(b[0] & 0x80))
            return value;
        // A tenth byte that still sets the continuation bit would need an eleventh, which no
        // 64-bit value uses.
        if (shift == 63) {
            fail("varint overflows 64 bits");
            return 0;
        }
    }
}

bool Reader::boolean()
{
    std::span<std::uint8_t const> b;
    if (!take(1, b))
        return false;
    // Any byte other than 0 or 1 latches a failure, but the call still consumes it and returns a
    // value.
    if (b[0] > 1)
        fail("invalid boolean byte " + std::to_string(b[0]));
    return b[0] == 1;
}

bool Reader::present()
{
    std::span<std::uint8_t const> b;
    if (!take(1, b))
        return false;
    if (b[0] > 1)
        fail("invalid option tag " + std::to_string(b[0]));
    return b[0] == 1;
}

Uuid Reader::uuid()
{
    Uuid id {};
    auto const length = varint();
    // After a bad length, take refuses because the failure is latched, so id comes back
    // value-initialized.
    if (ok() && length != id.size())
        fail("UUID length " + std::to_string(length) + ", expected 16");
    std::span<std::uint8_t const> b;
    if (take(id.size(), b))
        std::copy(b.begin(), b.end(), id.begin());
    return id;
}

Key32 Reader::key()
{
    Key32 k {};
    std::span<std::uint8_t const> b;
    // Keys have no length prefix: exactly 32 bytes are taken.
    if (take(k.size(), b))
        std::copy(b.begin(), b.end(), k.begin());
    return k;
}

std::string Reader::text()
{
    auto const length = varint();
    // Checked before the cast below, so a length too big for size_t cannot be truncated into a
    // small length that happens to fit.
    if (ok() && length > m_body.size() - m_pos) {
        fail("unexpected end of input");
        return {};
    }
    std::span<std::uint8_t const> b;
    if (!take(static_cast<std::size_t>(length), b))
        return {};
    std::string out(b.begin(), b.end());
    // Texts are UTF-8; a peer that sends anything else is refused rather than passed on.
    for (std::size_t i = 0; i < out.size();) {
        auto const c = static_cast<unsigned char>(out[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4; a continuation byte or 0xF8 and above gives 0 and is refused.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = n != 0 && i + n <= out.size();
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; valid && k < n; ++k) {
            auto const cc = static_cast<unsigned char>(out[i + k]);
            valid = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0 in two bytes), values above 0x10FFFF, and
        // surrogates (ED A0 80 decodes to 0xD800).
        valid = valid && !(n == 2 && cp < 0x80) && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            fail("text is not valid UTF-8");
            return {};
        }
        i += n;
    }
    return out;
}

std::size_t Reader::alternative(std::size_t count)
{
    auto const index = varint();
    // With count 3, indexes 0 to 2 pass and 3 is refused.
    if (ok() && index >= count) {
        fail("unknown alternative " + std::to_string(index));
        return 0;
    }
    return static_cast<std::size_t>(index);
}

std::size_t Reader::count(std::size_t smallest_item)
{
    auto const n = varint();
    // With 10 bytes left and smallest_item 4, at most 2 items pass; items that can be empty are
    // bounded by max_body instead, since the bytes left say nothing about them.
    if (ok() && (smallest_item == 0 ? n > max_body : n > (m_body.size() - m_pos) / smallest_item)) {
        fail("list of " + std::to_string(n) + " items is longer than the input");
        return 0;
    }
    return static_cast<std::size_t>(n);
}

platform::Result<void> Reader::finish() const
{
    if (!ok())
        return platform::error(m_error);
    // A correct value that is followed by extra bytes is still an error.
    if (m_pos != m_body.size())
        return platform::error(std::to_string(m_body.size() - m_pos) + " trailing bytes after value");
    return {};
}

Bytes frame(std::span<std::uint8_t const> body)
{
    // The length is big-endian: a 300-byte body gets the header 00 00 01 2C.
    auto const n = static_cast<std::uint32_t>(body.size());
    Bytes out(4 + body.size());
    out[0] = static_cast<std::uint8_t>(n >> 24);
    out[1] = static_cast<std::uint8_t>(n >> 16);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    out[3] = static_cast<std::uint8_t>(n);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

std::uint32_t frame_length(std::span<std::uint8_t const, 4> h)
{
    // Reverses frame's header, so 00 00 01 2C gives 300.
    return (std::uint32_t(h[0]) << 24) | (std::uint32_t(h[1]) << 16) | (std::uint32_t(h[2]) << 8) | std::uint32_t(h[3]);
}

std::string to_hex(std::span<std::uint8_t const> bytes) { return platform::to_hex(bytes); }

}
