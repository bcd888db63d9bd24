// The picture and message shown in place of the file view when a folder has no entries.
#pragma once

#include "platform/ui/geometry.hpp"
#include "platform/ui/theme.hpp"

typedef struct _cairo cairo_t;

namespace file_explorer::views {

// A 40-pixel trash or folder glyph above the centre of `content` and the message below it;
// nothing when the area is a pixel or less in either direction.
void paint_empty_folder(cairo_t* cr, platform::ui::Rect content, bool in_trash, platform::ui::Theme const& theme);

}
