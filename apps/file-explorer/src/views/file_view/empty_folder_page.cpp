/*
 * Paints the empty-folder page: a glyph above the centre of the content area, a translated message
 * under it, and a smaller second line below that whenever hidden_items_hint yields text.
 */
#include "views/file_view/empty_folder_page.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/text_renderer.hpp"

namespace file_explorer::views {

using namespace platform::ui;

std::string hidden_items_hint(std::size_t hidden)
{
    // Zero gives an empty string, which paint_empty_folder takes to mean no hint line.
    if (hidden == 0)
        return {};
    return i18n::tr_args("files-empty-folder-hidden", { { "count", static_cast<int64_t>(hidden) } });
}

void paint_empty_folder(cairo_t* cr, Rect content, bool in_trash, Theme const& theme, std::size_t hidden)
{
    if (content.width() <= 1 || content.height() <= 1)
        return;
    Point const c = content.center();
    // The 40-pixel picture spans from 50 to 10 pixels above the centre, so the message starts 4
    // pixels below the picture.
    Rect const picture = Rect::from_xywh(c.x - 20, c.y - 50, 40, 40);
    draw_glyph(cr, in_trash ? Glyph::TrashEmpty : Glyph::Folder, picture, theme.text_secondary, 1.5);
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.color = theme.text_secondary;
    style.align = TextAlign::Center;
    style.vertical = VerticalAlign::Top;
    std::string const message = i18n::tr(in_trash ? "files-empty-trash" : "files-empty-folder");
    double const top = picture.bottom + 14;
    auto& text = TextRenderer::shared();
    text.draw_text(cr, message, { content.left + 16, top, content.right - 16, top + 2 * style.size + 8 }, style);
    if (auto hint = hidden_items_hint(hidden); !hint.empty()) {
        auto small = TextStyle::themed(theme, theme.text_size_small);
        small.color = theme.text_secondary;
        small.align = TextAlign::Center;
        small.vertical = VerticalAlign::Top;
        // The hint sits one line height of the message style, plus 8 pixels, under the message's
        // top.
        double const below = top + text.line_height(style) + 8;
        text.draw_text(cr, hint, { content.left + 16, below, content.right - 16, below + 2 * small.size + 8 }, small);
    }
}

}
