#include "views/file_view/empty_folder_page.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/text_renderer.hpp"

namespace file_explorer::views {

using namespace platform::ui;

void paint_empty_folder(cairo_t* cr, Rect content, bool in_trash, Theme const& theme)
{
    if (content.width() <= 1 || content.height() <= 1)
        return;
    Point const c = content.center();
    Rect const picture = Rect::from_xywh(c.x - 20, c.y - 50, 40, 40);
    draw_glyph(cr, in_trash ? Glyph::TrashEmpty : Glyph::Folder, picture, theme.text_secondary, 1.5);
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.color = theme.text_secondary;
    style.align = TextAlign::Center;
    style.vertical = VerticalAlign::Top;
    std::string const message = i18n::tr(in_trash ? "files-empty-trash" : "files-empty-folder");
    double const top = picture.bottom + 14;
    TextRenderer::shared().draw_text(cr, message, { content.left + 16, top, content.right - 16, top + 2 * style.size + 8 }, style);
}

}
