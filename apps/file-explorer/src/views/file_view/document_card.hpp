// The grid's stand-in for a file without a thumbnail: a tinted card with the kind's glyph and extension.
#pragma once

#include "model/file_entry.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/glyphs.hpp"

#include <string>
#include <string_view>

typedef struct _cairo cairo_t;

namespace file_explorer::views {

inline constexpr int document_category_count = 13;

// The card colour of a thumbnail category; numbers outside the table get the neutral grey of 12.
platform::ui::Color category_color(int category);

// The thumbnail service's category of the file by its name, for views without a service.
int fallback_category(model::FileEntry const& entry);

// The card's label: the raw extension upper-cased (ASCII letters only), at most 4 characters;
// empty for no extension or one that is not UTF-8.
std::string card_extension(std::string_view raw_path);

// Paints the card filling `rect` (grid item scale s for the radius).
void draw_document_card(cairo_t* cr, platform::ui::Rect rect, double item_scale, int category, platform::ui::Glyph glyph,
    std::string_view extension);

}
