// The picture and message shown in place of the file view when a folder has no entries.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/theme.hpp"

#include <cstddef>
#include <string>

typedef struct _cairo cairo_t;

namespace file_explorer::views {

// A 40-pixel trash or folder glyph above the centre of `content` and the message below it, with
// the number of hidden items and how to show them when some are hidden; nothing when the area is
// a pixel or less in either direction.
void paint_empty_folder(cairo_t* cr, platform::ui::Rect content, bool in_trash, platform::ui::Theme const& theme,
    std::size_t hidden = 0);

// "3 hidden items — Ctrl+H shows them"; empty when none are hidden.
std::string hidden_items_hint(std::size_t hidden);

}
