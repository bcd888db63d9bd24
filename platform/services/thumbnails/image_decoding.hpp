// Decodes PNG and JPEG bytes into Cairo surfaces within size limits, and scales them to thumbnail size.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace platform::services {

// Pictures larger than this are refused before any pixel is decoded (memory per decode stays bounded).
inline constexpr std::uint64_t max_decoded_pixels = 50'000'000;
inline constexpr std::uint32_t max_image_side = 30'000;

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat sniff_image_format(std::span<std::uint8_t const> bytes);

[[nodiscard]] Result<SurfacePtr> decode_png(std::span<std::uint8_t const> bytes);
// Uses the decoder's own scaling so that the longer side comes out at least `target` pixels when it can,
// and turns the picture upright as its EXIF orientation says.
[[nodiscard]] Result<SurfacePtr> decode_jpeg(std::span<std::uint8_t const> bytes, int target);
// The EXIF orientation (1 to 8) of a JPEG, 1 when absent or unreadable.
int jpeg_orientation(std::span<std::uint8_t const> bytes);
// Turns or mirrors a surface from the given EXIF orientation to upright.
[[nodiscard]] Result<SurfacePtr> apply_orientation(SurfacePtr surface, int orientation);

// PNG or JPEG, told apart by their signatures.
[[nodiscard]] Result<SurfacePtr> decode_image(std::span<std::uint8_t const> bytes, int target);

// A new ARGB32 surface whose longer side is at most `target`, aspect kept; smaller pictures are not enlarged.
[[nodiscard]] Result<SurfacePtr> fit_into(cairo_surface_t* source, int target);

[[nodiscard]] Result<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface);

// Opens a regular file for reading without ever blocking on a FIFO or device; returns the descriptor.
[[nodiscard]] Result<int> open_regular_file(std::filesystem::path const& path);

// Reads a whole regular file, refusing one larger than `max_bytes`.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_file_bounded(std::filesystem::path const& path, std::size_t max_bytes);

}
