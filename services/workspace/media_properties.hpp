// Media properties and embedded thumbnails read from a file's first and last bytes (PNG, GIF, JPEG,
// PDF), cheap enough to do on every commit.
#pragma once

#include "record.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace workspace {

// How much of each end of a file the readers below look at.
inline constexpr std::size_t media_window = 65536;

// `head` is the start of the file, `tail` its end (the same bytes when the file fits in the head);
// properties that need more than they hold stay absent.
MediaProperties media_properties(std::string_view head, std::string_view tail = {});

// A thumbnail the file already carries: the EXIF thumbnail of a JPEG, or a small picture whole
// (`whole` is true when `head` is the entire file). Nothing when there is none.
std::optional<std::string> embedded_thumbnail(std::string_view head, bool whole);

}
