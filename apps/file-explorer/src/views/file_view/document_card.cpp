#include "views/file_view/document_card.hpp"

#include "model/utf8.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "platform/services/thumbnails/thumbnail_category.hpp"

#include <algorithm>
#include <array>
#include <cairo.h>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr std::array<uint32_t, document_category_count> category_colors = {
    0x3ba776, 0x8b5cf6, 0xe0559a, 0xe5484d, 0xd08a2e, 0x3e7bea, 0x2fa36b,
    0xe8703a, 0xb07b3e, 0x2aa0b4, 0x7a8290, 0x7c6cf0, 0x8a93a0,
};

}

Color category_color(int category)
{
    // Out-of-range numbers such as -1 or 13 fall back to the last table entry, 12.
    if (category < 0 || category >= document_category_count)
        category = document_category_count - 1;
    return Color::rgb(category_colors[static_cast<std::size_t>(category)]);
}

int fallback_category(model::FileEntry const& entry)
{
    return static_cast<int>(platform::services::thumbnail_category(std::filesystem::path(entry.path)));
}

std::string card_extension(std::string_view raw_path)
{
    auto const slash = raw_path.rfind('/');
    std::string_view const name = slash == std::string_view::npos ? raw_path : raw_path.substr(slash + 1);
    auto const dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension; "." and ".." have none either.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return {};
    std::string_view const ext = name.substr(dot + 1);
    if (ext.empty() || !model::is_valid_utf8(ext))
        return {};
    std::string out;
    int characters = 0;
    for (std::size_t i = 0; i < ext.size(); ++i) {
        auto const byte = static_cast<unsigned char>(ext[i]);
        bool const starts_character = (byte & 0xC0) != 0x80;
        // Only ASCII and lead bytes count as characters, so a multi-byte fourth character keeps
        // all its continuation bytes; "photo.jpeg2000" stops at the '2', the fifth, and gives
        // "JPEG".
        if (starts_character && ++characters > 4)
            break;
        out.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : static_cast<char>(byte));
    }
    return out;
}

void draw_document_card(cairo_t* cr, Rect rect, double s, int category, Glyph glyph, std::string_view extension)
{
    if (rect.is_empty())
        return;
    Color const color = category_color(category);
    double const radius = 8 * s;
    fill_rounded(cr, rect, radius, color.with_alpha(0.16));
    stroke_rounded(cr, rect, radius, color.with_alpha(0.5), 1.0);
    double const h = rect.height();
    double const side = h / 2;
    // A square half the card's height, centred across the card, with its top 14% of the height
    // down.
    Rect const glyph_box = Rect::from_xywh(rect.left + (rect.width() - side) / 2, rect.top + 0.14 * h, side, side);
    // The glyph's stroke never gets thinner than its width at scale 1.
    draw_glyph(cr, glyph, glyph_box, color, 1.5 * std::max(s, 1.0));
    if (extension.empty())
        return;
    // The label follows the card size but stays within bounds: h = 100 gives 20, clamped to 13,
    // and h = 30 gives 6, raised to 8.
    double const size = std::clamp(0.2 * h, 8.0, 13.0);
    TextStyle style;
    style.size = size;
    style.weight = FontWeight::Bold;
    style.color = color;
    style.align = TextAlign::Center;
    style.vertical = VerticalAlign::Top;
    style.ellipsize = Ellipsize::None;
    double const top = rect.bottom - 0.14 * h - size;
    TextRenderer::shared().draw_text(cr, extension, { rect.left + 2, top, rect.right - 2, top + size * 1.6 }, style);
}

}
