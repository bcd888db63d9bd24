// Sorts a path into the category that picks its thumbnail renderer and its document-card colour.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform::services {

// The numbers are stable: views index their card colours by them.
enum class ThumbnailCategory : std::uint8_t {
    Image = 0,
    Video = 1,
    Audio = 2,
    Pdf = 3,
    Ebook = 4,
    Document = 5,
    Spreadsheet = 6,
    Presentation = 7,
    Archive = 8,
    Code = 9,
    Text = 10,
    Data = 11,
    Other = 12,
};

inline constexpr int thumbnail_category_count = 13;

// Classifies by the file name's extension (ASCII case ignored); names without one are Other.
ThumbnailCategory thumbnail_category(std::filesystem::path const& path);

// How the service makes a thumbnail from the file itself: its own renderers for PNG and JPEG pictures,
// PDF and EPUB, or a thumbnailer the desktop has installed for the file's type (videos, office files).
enum class ThumbnailSource : std::uint8_t { None, Png, Jpeg, Pdf, Epub, Desktop };

// By the file name; the service's own renderers come first.
ThumbnailSource thumbnail_source(std::filesystem::path const& path);

}
