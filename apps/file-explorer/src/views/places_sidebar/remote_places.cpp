/*
 * Draws one remote-account row and builds its accessibility node. A row may have a hover fill and
 * a focus ring, then a cloud glyph and the account name over its caption. needs_user switches the
 * glyph and caption to the warning colour. The node offers only the open action.
 */
#include "views/places_sidebar/remote_places.hpp"

#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

void draw_remote_row(cairo_t* cr, Theme const& theme, RemotePlace const& place, Rect band, RemoteRowLook look)
{
    Rect const row = band.inset(0, 2);
    if (look.hovered)
        fill_rounded(cr, row, theme.panel_radius, theme.hover);
    if (look.focused)
        focus_ring(cr, row, theme.panel_radius, theme, 1.5);
    Rect const glyph = Rect::from_xywh(row.left + 12, std::round(row.center().y - 8.5), 17, 17);
    draw_glyph(cr, Glyph::Cloud, glyph, place.needs_user ? theme.warning : theme.text_secondary, 1.5);

    // Name over caption, the pair centred in the row.
    auto& text = TextRenderer::shared();
    auto name = TextStyle::themed(theme, theme.text_size_body);
    auto caption = TextStyle::themed(theme, theme.text_size_small);
    caption.color = place.needs_user ? theme.warning : theme.text_secondary;
    double const name_height = text.line_height(name);
    double const caption_height = text.line_height(caption);
    // Name, caption and a 1-pixel gap are centred as one block. For example, 20 and 16 pixel lines
    // in a row centred at y 100 start at round(81.5) = 82.
    double const top = std::round(row.center().y - (name_height + caption_height + 1) / 2);
    double const left = glyph.right + 8;
    double const right = row.right - 8;
    text.draw_text(cr, place.label, { left, top, right, top + name_height }, name);
    double const caption_top = top + name_height + 1;
    text.draw_text(cr, place.caption, { left, caption_top, right, caption_top + caption_height }, caption);
}

AccessibilityNode remote_place_node(RemotePlace const& place, Rect bounds)
{
    AccessibilityNode row;
    row.role = Role::ListItem;
    row.id = place.resource_id;
    row.label = place.label;
    row.description = place.description;
    row.bounds = bounds;
    // Focus, position and set size are left for the caller to set.
    row.actions = { "open" };
    return row;
}

}
