/*
 * Validates, repairs and trims UTF-8 using one decoding step, sequence_at, which checks the
 * well-formed UTF-8 byte ranges and reports how many bytes a bad sequence spans. is_valid_utf8
 * walks whole sequences and stops at the first bad one. append_lossy_utf8 copies valid sequences
 * and writes one replacement character for each bad span. trim_white_space decodes code points
 * inward from both ends and drops the ones in its white-space set.
 */
#include "model/utf8.hpp"

#include <cstdint>

namespace file_explorer::model {

namespace {

// Length of the valid sequence at `i`, or 0 with `bad` set to the length of the maximal invalid subpart.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad)
{
    // Reading past the end gives 0x100, which fails every range check. A truncated sequence
    // therefore ends with bad equal to the bytes present: a lone E2 82 at the end gives bad 2.
    auto byte = [&](std::size_t k) -> unsigned { return i + k < s.size() ? static_cast<std::uint8_t>(s[i + k]) : 0x100u; };
    unsigned const b0 = byte(0);
    if (b0 < 0x80)
        return 1;
    std::size_t need;
    // The narrowed second-byte ranges for E0, ED, F0 and F4 shut out overlong forms, surrogates
    // and values above U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // C0, C1, F5 to FF, and continuation bytes with no lead byte are each a bad span of one
        // byte.
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned const b = byte(k);
        // Only the first continuation byte uses the narrowed range; the later ones take the full
        // 80 to BF.
        unsigned const l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

bool all_ascii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Decodes the code point of a valid sequence of length n.
char32_t decode(std::string_view s, std::size_t i, std::size_t n)
{
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<std::uint8_t>(s[i + k])); };
    switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        std::size_t n = sequence_at(bytes, i, bad);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void append_lossy_utf8(std::string& out, std::string_view bytes)
{
    // Pure ASCII is always valid, so it is appended whole without decoding.
    if (all_ascii(bytes)) {
        out.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t bad = 0;
        std::size_t n = sequence_at(bytes, i, bad);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            // bad is always at least 1, so the loop always advances.
            i += bad;
        }
    }
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    append_lossy_utf8(out, bytes);
    return out;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t bad = 0;
        std::size_t n = sequence_at(text, begin, bad);
        if (n == 0 || !is_white_space(decode(text, begin, n)))
            break;
        begin += n;
    }
    std::size_t end = text.size();
    // To trim the end, step back over continuation bytes and accept the code point only if a valid
    // sequence starting there ends exactly at end. For "a\xA0", the scan steps back to 'a', whose
    // length 1 is not 2, so nothing is trimmed.
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        // start > begin keeps the backward scan out of the part already trimmed from the front.
        while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t bad = 0;
        std::size_t n = sequence_at(text, start, bad);
        if (n != end - start || !is_white_space(decode(text, start, n)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}
