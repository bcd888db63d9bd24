// Decodes PNG and JPEG bytes into Cairo surfaces within size limits, and scales them to thumbnail size.
#pragma once

#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform::services {

// Pictures larger than this are refused before any pixel is decoded (memory per decode stays bounded).
inline constexpr std::uint64_t max_decoded_pixels = 50'000'000;
inline constexpr std::uint32_t max_image_side = 30'000;
// A JPEG decoded at a reduced scale may declare more, since its memory follows the scaled size.
inline constexpr std::uint64_t max_scaled_jpeg_pixels = 16 * max_decoded_pixels;
// Progressive JPEGs keep every coefficient of the picture while they decode.
inline constexpr std::uint64_t max_jpeg_coefficient_bytes = 256ull << 20;

enum class ImageFormat { Unknown, Png, Jpeg };
ImageFormat sniff_image_format(std::span<std::uint8_t const> bytes);

// Width and height from the IHDR chunk, which must come first; nothing when the bytes are not a PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_dimensions(std::span<std::uint8_t const> bytes);

[[nodiscard]] Result<SurfacePtr> decode_png(std::span<std::uint8_t const> bytes);
// A cached thumbnail: a PNG no larger than `max_side` either way (checked before decoding), as ARGB32.
[[nodiscard]] Result<SurfacePtr> decode_thumbnail_png(std::span<std::uint8_t const> bytes, int max_side);
// Uses the decoder's own scaling so that the longer side comes out at least `target` pixels when it can,
// and turns the picture upright as its EXIF orientation says. The declared size must fit the budgets above.
[[nodiscard]] Result<SurfacePtr> decode_jpeg(std::span<std::uint8_t const> bytes, int target);
// Turns or mirrors a surface from the given EXIF orientation to upright.
[[nodiscard]] Result<SurfacePtr> apply_orientation(SurfacePtr surface, int orientation);

// PNG or JPEG, told apart by their signatures.
[[nodiscard]] Result<SurfacePtr> decode_image(std::span<std::uint8_t const> bytes, int target);

// A new ARGB32 surface whose longer side is at most `target`, aspect kept; smaller pictures are not enlarged.
[[nodiscard]] Result<SurfacePtr> fit_into(cairo_surface_t* source, int target);

[[nodiscard]] Result<std::vector<std::uint8_t>> encode_png(cairo_surface_t* surface);

// Opens a regular file for reading without ever blocking on a FIFO or device; returns the descriptor.
[[nodiscard]] Result<int> open_regular_file(std::filesystem::path const& path);

// Reads a whole regular file from its start, refusing one larger than `max_bytes`.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_fd_bounded(int fd, std::size_t max_bytes);
// Reads a whole regular file, refusing one larger than `max_bytes`.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_file_bounded(std::filesystem::path const& path, std::size_t max_bytes);

}
