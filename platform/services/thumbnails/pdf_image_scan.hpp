// Finds the pixel sizes that a PDF's image objects declare, without parsing the document. Image objects
// are streams, and streams never sit inside compressed object streams, so their dictionaries are plain
// text in the file whatever else is compressed or encrypted.
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <span>

namespace platform::services {

struct PdfImageScan {
    std::uint64_t images = 0;
    std::uint64_t largest_pixels = 0;
};

// Scans the whole file in bounded pieces; sizes given by reference or out of range count as unknown.
[[nodiscard]] Result<PdfImageScan> scan_pdf_images(int fd);

// The same scan over bytes already in memory.
PdfImageScan scan_pdf_images(std::span<std::uint8_t const> bytes);

}
