// Reads and writes the text chunks of PNG files, which thumbnail caches use to say what a picture shows.
#pragma once

#include "platform/ui/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform::services {

using PngText = std::vector<std::pair<std::string, std::string>>;

// The tEXt and uncompressed iTXt chunks that come before the image data; nothing when the bytes are
// not a well-formed run of PNG chunks.
std::optional<PngText> read_png_text(std::span<std::uint8_t const> png);

// The value of `key` in `text`, if present.
std::optional<std::string> png_text_value(PngText const& text, std::string_view key);

// The same PNG with a tEXt chunk for every pair, right after its header chunk. Keys are 1 to 79
// printable characters, values hold no NUL.
[[nodiscard]] Result<std::vector<std::uint8_t>> with_png_text(std::span<std::uint8_t const> png, PngText const& text);

// The CRC-32 that PNG chunks carry.
std::uint32_t png_crc32(std::span<std::uint8_t const> bytes, std::uint32_t crc = 0);

}
