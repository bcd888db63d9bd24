// Reads what a JPEG declares in its marker segments (frame size, scan layout, EXIF orientation) without decoding it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::services {

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Progressive, or a first scan that does not hold every component: the decoder then keeps the
    // coefficients of the whole picture in memory, whatever scale it decodes at.
    bool whole_image_buffer = false;
    // Bytes that buffer takes (the decoder's 128 bytes per 8×8 block of every component).
    std::uint64_t coefficient_bytes = 0;
};

// The frame header and the first scan header; nothing when either is missing or malformed.
std::optional<JpegFrame> jpeg_frame(std::span<std::uint8_t const> bytes);

// The EXIF orientation (1 to 8) of a JPEG, 1 when absent or unreadable.
int jpeg_orientation(std::span<std::uint8_t const> bytes);

}
