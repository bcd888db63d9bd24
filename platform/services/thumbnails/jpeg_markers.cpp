/*
 * Reads what a JPEG declares in its header segments without decoding any pixels. for_each_segment
 * walks the marker segments after the start marker and hands each one to a visitor, which can stop
 * the walk. jpeg_frame keeps the frame header it meets and, at the first scan header, works out
 * whether the decoder will buffer the whole picture and how many coefficient bytes that buffer
 * takes. jpeg_orientation picks the orientation tag out of the first EXIF segment's first
 * directory. Every read stays inside the given span, and malformed input ends the walk instead of
 * reading further.
 */
#include "platform/services/thumbnails/jpeg_markers.hpp"

#include <algorithm>
#include <cstring>

namespace platform::services {

namespace {

// One marker segment: its marker byte and the body that follows the two length bytes. The body
// points into the caller's bytes, so it is valid only while they are.
struct Segment {
    std::uint8_t marker = 0;
    std::span<std::uint8_t const> body;
};

// Walks the marker segments that come before the entropy-coded data; every read is bounds-checked.
template <class Visit>
void for_each_segment(std::span<std::uint8_t const> bytes, Visit visit)
{
    // Bytes that do not begin with the two-byte start marker yield no segments. Four bytes is the
    // least needed to read one marker and its length.
    if (bytes.size() < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return;
    std::size_t pos = 2;
    // The walk ends at the first byte that is not 0xff, or when fewer than four bytes remain for a
    // marker and its length.
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xff) {
        std::uint8_t const marker = bytes[pos + 1];
        if (marker == 0xff) {
            ++pos; // fill byte
            continue;
        }
        // This marker carries no length field, so the walk stops here rather than reading one.
        if (marker == 0xd9)
            return;
        // The big-endian length counts its own two bytes but not the marker, so the body is length
        // − 2 bytes starting four bytes in; e.g. ff e1 00 10 gives a 14-byte body.
        std::size_t const length = (std::size_t(bytes[pos + 2]) << 8) | bytes[pos + 3];
        // A length under 2, or one that runs past the end, stops the walk instead of reading out
        // of bounds.
        if (length < 2 || pos + 2 + length > bytes.size())
            return;
        if (!visit(Segment { marker, bytes.subspan(pos + 4, length - 2) }))
            return;
        // Nothing after the first scan header is looked at, since entropy-coded data follows it.
        if (marker == 0xda)
            return;
        pos += 2 + length;
    }
}

bool is_frame_marker(std::uint8_t marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool is_progressive(std::uint8_t marker)
{
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

// Ceiling division with b > 0; e.g. round_up_div(17, 8) is 3.
std::uint64_t round_up_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The fields of a frame header. h and v hold each component's sampling factors, and only the first
// `components` entries are set.
struct Frame {
    std::uint8_t marker = 0;
    std::uint32_t width = 0, height = 0;
    std::uint8_t components = 0;
    std::uint8_t h[4] {}, v[4] {};
};

// The body is a precision byte, the height and width as big-endian 16-bit values, the component
// count, then three bytes per component. Each component's middle byte packs its horizontal factor
// in the high nibble and its vertical factor in the low nibble. Refusing factors outside 1–4 keeps
// coefficient_bytes from dividing by zero.
std::optional<Frame> parse_frame(Segment const& s)
{
    if (s.body.size() < 6)
        return std::nullopt;
    Frame f;
    f.marker = s.marker;
    f.height = (std::uint32_t(s.body[1]) << 8) | s.body[2];
    f.width = (std::uint32_t(s.body[3]) << 8) | s.body[4];
    f.components = s.body[5];
    if (f.components == 0 || f.components > 4 || s.body.size() < 6 + 3u * f.components)
        return std::nullopt;
    for (int c = 0; c < f.components; ++c) {
        f.h[c] = s.body[6 + 3 * c + 1] >> 4;
        f.v[c] = s.body[6 + 3 * c + 1] & 15;
        if (f.h[c] == 0 || f.v[c] == 0 || f.h[c] > 4 || f.v[c] > 4)
            return std::nullopt;
    }
    return f;
}

// Each component covers ceil(width·h/(h_max·8)) by ceil(height·v/(v_max·8)) blocks, each count
// rounded up to a multiple of that component's own factor, at 128 bytes per block. E.g. 100×100
// with one 1×1 component gives 13 by 13 blocks, and 169·128 = 21632 bytes.
std::uint64_t coefficient_bytes(Frame const& f)
{
    std::uint64_t const h_max = *std::max_element(f.h, f.h + f.components);
    std::uint64_t const v_max = *std::max_element(f.v, f.v + f.components);
    std::uint64_t total = 0;
    for (int c = 0; c < f.components; ++c) {
        std::uint64_t const w_blocks = round_up_div(std::uint64_t(f.width) * f.h[c], h_max * 8);
        std::uint64_t const h_blocks = round_up_div(std::uint64_t(f.height) * f.v[c], v_max * 8);
        // E.g. 100 wide with h = 2 and h_max = 2: 13 columns, rounded up to 14.
        total += round_up_div(w_blocks, f.h[c]) * f.h[c] * round_up_div(h_blocks, f.v[c]) * f.v[c] * 128;
    }
    return total;
}

}

std::optional<JpegFrame> jpeg_frame(std::span<std::uint8_t const> bytes)
{
    std::optional<Frame> frame;
    std::optional<JpegFrame> out;
    for_each_segment(bytes, [&](Segment const& s) {
        if (is_frame_marker(s.marker)) {
            frame = parse_frame(s);
            // A frame header that fails to parse stops the walk, so nothing is returned.
            return frame.has_value();
        }
        if (s.marker != 0xda)
            return true;
        // A scan header needs a frame header before it and a body whose first byte, the scan's
        // component count, can be read.
        if (!frame || s.body.empty())
            return false;
        JpegFrame result { frame->width, frame->height };
        // E.g. a three-component baseline frame whose first scan holds one component sets this.
        result.whole_image_buffer = is_progressive(frame->marker) || s.body[0] < frame->components;
        result.coefficient_bytes = coefficient_bytes(*frame);
        out = result;
        return false;
    });
    return out;
}

int jpeg_orientation(std::span<std::uint8_t const> bytes)
{
    int orientation = 1;
    for_each_segment(bytes, [&](Segment const& s) {
        // Segments that are not an EXIF block of at least 14 bytes (the six-byte mark plus an
        // eight-byte TIFF header) are skipped. The first EXIF block ends the search whatever it
        // holds.
        if (s.marker != 0xe1 || s.body.size() < 14 || std::memcmp(s.body.data(), "Exif\0\0", 6) != 0)
            return true;
        auto const tiff = s.body.subspan(6);
        bool const little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            return false;
        auto u16 = [&](std::size_t at) -> std::uint32_t {
            return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
        };
        auto u32 = [&](std::size_t at) -> std::uint32_t {
            return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
        };
        // The first directory's offset is counted from the start of the TIFF header, not from the
        // segment.
        std::size_t const ifd = u32(4);
        if (ifd + 2 > tiff.size())
            return false;
        std::size_t const count = u16(ifd);
        // Entries are 12 bytes each, and each is read only while it fits. The orientation tag must
        // have type 3, with its value at entry offset 8; a value outside 1–8 falls back to 1.
        for (std::size_t i = 0; i < count && ifd + 2 + (i + 1) * 12 <= tiff.size(); ++i) {
            std::size_t const entry = ifd + 2 + i * 12;
            if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
                std::uint32_t const value = u16(entry + 8);
                orientation = value >= 1 && value <= 8 ? int(value) : 1;
                break;
            }
        }
        return false;
    });
    return orientation;
}

}
