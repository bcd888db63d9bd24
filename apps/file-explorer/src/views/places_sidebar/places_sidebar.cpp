/*
 * Implements the places sidebar widget. It holds the favourite, system and remote rows handed in
 * by the explorer, draws them under section headings, and turns pointer presses, drags, keys and
 * accessibility actions into commands on the shared queue. One index runs over favourites, then
 * system places, then remote accounts. place() and remote_place() map that index back to a record,
 * and SidebarGeometry maps it to a rectangle. A primary press on a favourite starts a Drag: on
 * release it either opens the place, or, once moved past drag_threshold, pushes MoveFavourite.
 * Hover, focus and drag indices are checked again whenever a list is replaced.
 */
#include "views/places_sidebar/places_sidebar.hpp"

#include "i18n/i18n.hpp"
#include "model/utf8.hpp"
#include "model/workspace.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"
#include "views/places_sidebar/place_resources.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;
using favorites::PlaceGlyph;
using favorites::PlaceRecord;

namespace {

// Component-wise: repeated or trailing separators and "." make no difference.
bool same_place(std::filesystem::path const& a, std::filesystem::path const& b)
{
    // Two paths match only when each lies at or below the other. An empty path on either side
    // yields false, so an unset current location highlights no row.
    return !a.empty() && !b.empty() && model::is_same_or_below(a, b) && model::is_same_or_below(b, a);
}

std::string upper_case(std::string const& text)
{
    // The text is sanitized before the call so that g_utf8_strup gets valid UTF-8. The length is
    // passed explicitly.
    auto clean = sanitize_utf8(text);
    gchar* up = g_utf8_strup(clean.data(), static_cast<gssize>(clean.size()));
    // The GLib result is copied into a std::string and then released with g_free, so the caller
    // owns no GLib memory.
    std::string out(up);
    g_free(up);
    return out;
}

}

// Maps a favourites glyph to the UI glyph set. Trash always shows the empty-trash glyph, whatever
// the trash holds.
Glyph place_glyph_icon(PlaceGlyph glyph)
{
    switch (glyph) {
    case PlaceGlyph::Home: return Glyph::Home;
    case PlaceGlyph::Documents: return Glyph::Documents;
    case PlaceGlyph::Downloads: return Glyph::Downloads;
    case PlaceGlyph::Music: return Glyph::Music;
    case PlaceGlyph::Pictures: return Glyph::Pictures;
    case PlaceGlyph::Videos: return Glyph::Videos;
    case PlaceGlyph::Folder: return Glyph::Folder;
    case PlaceGlyph::Workspace: return Glyph::Workspace;
    case PlaceGlyph::Drive: return Glyph::Drive;
    case PlaceGlyph::Trash: return Glyph::TrashEmpty;
    }
    // Reached only for a value outside the listed enumerators, which falls back to the folder
    // glyph.
    return Glyph::Folder;
}

// ---- Widget ---------------------------------------------------------------------------------

PlacesSidebar::PlacesSidebar(command::CommandQueue& commands)
    : m_commands(commands)
{
}

void PlacesSidebar::set_places(std::vector<PlaceRecord> favourites, std::vector<PlaceRecord> system)
{
    // Compared before the move, because m_favourites is overwritten on the next line.
    bool const same_favourites = favourites == m_favourites;
    m_favourites = std::move(favourites);
    m_system = std::move(system);
    // A list that changed under a press or drag makes its indices meaningless.
    if (!same_favourites || (m_drag && m_drag->source >= m_favourites.size()))
        m_drag.reset();
    // Clamps focus into the new row range. For example, focus on row 7 with 5 rows left moves to
    // row 4, and with no rows at all focus is cleared.
    if (m_focus && *m_focus >= row_count())
        m_focus = row_count() > 0 ? std::optional(row_count() - 1) : std::nullopt;
    // m_pointer starts far off-screen, so before any pointer event this finds no hovered row.
    m_hover = geometry().hit(m_pointer);
}

void PlacesSidebar::set_current(std::filesystem::path const& location) { m_current = location; }

// Only the remote accounts change here. They come after all places, and drags only involve
// favourites, so the drag stays valid while focus and hover are derived again.
void PlacesSidebar::set_remote_places(std::vector<RemotePlace> remote)
{
    m_remote = std::move(remote);
    if (m_focus && *m_focus >= row_count())
        m_focus = row_count() > 0 ? std::optional(row_count() - 1) : std::nullopt;
    m_hover = geometry().hit(m_pointer);
}

SidebarGeometry PlacesSidebar::geometry() const
{
    // Built fresh on every call, so it is only as current as the last m_text_scale and m_bounds
    // stored by layout, drawing or event handling.
    return { m_bounds, m_text_scale, m_favourites.size(), m_system.size(), m_remote.size() };
}

std::optional<std::pair<std::size_t, std::size_t>> PlacesSidebar::reorder() const
{
    // A press that has not yet moved past the threshold gives nullopt, so only a real reorder
    // yields a pair.
    if (!m_drag || !m_drag->dragging)
        return std::nullopt;
    return std::pair { m_drag->source, m_drag->target };
}

PlaceRecord const* PlacesSidebar::place(std::size_t index) const
{
    // Indices below the favourites count give a favourite, and the next block gives a system
    // place. Anything beyond, including remote rows, gives null. The unsigned subtraction below
    // cannot wrap, because it runs only when index is at least the favourites count.
    if (index < m_favourites.size())
        return &m_favourites[index];
    if (index - m_favourites.size() < m_system.size())
        return &m_system[index - m_favourites.size()];
    return nullptr;
}

RemotePlace const* PlacesSidebar::remote_place(std::size_t index) const
{
    auto const places = m_favourites.size() + m_system.size();
    // Example with 3 favourites, 2 system places and 2 remotes: indices 5 and 6 give remotes 0 and
    // 1, while indices 4 and 7 give null.
    return index >= places && index - places < m_remote.size() ? &m_remote[index - places] : nullptr;
}

bool PlacesSidebar::is_current(std::size_t index) const
{
    auto const* p = place(index);
    // Remote rows are never current, because place() returns null for them.
    return p && same_place(p->path, m_current);
}

void PlacesSidebar::open(std::size_t index)
{
    // A place pushes OpenPlace with its path, and a remote row pushes BrowseRemote with its
    // account id. An index past every row pushes nothing.
    if (auto const* p = place(index))
        m_commands.push(command::OpenPlace { p->path });
    else if (auto const* r = remote_place(index))
        m_commands.push(command::BrowseRemote { r->account_id });
}

// Only the text scale is cached here, because row heights in geometry() scale with it.
void PlacesSidebar::build_layout(Context& ctx) { m_text_scale = ctx.look().text_scale; }

void PlacesSidebar::apply_layout(Rect bounds, Context& ctx)
{
    m_text_scale = ctx.look().text_scale;
    m_bounds = bounds;
}

void PlacesSidebar::set_focus(bool focused)
{
    // On gaining focus with no focused row, focus goes to the first row showing the current
    // location, else to row 0. Losing focus keeps m_focus, so the same row is highlighted again
    // when focus returns.
    if (focused && !m_focus) {
        auto const n = row_count();
        for (std::size_t i = 0; i < n && !m_focus; ++i)
            if (is_current(i))
                m_focus = i;
        if (!m_focus && n > 0)
            m_focus = 0;
    }
    m_focused = focused;
}

// Draws place row index inside band. It must be a place, not a remote row, since place() is
// dereferenced unchecked. card draws the floating panel for the dragged row and skips the
// selection, hover and focus styling. Otherwise the current place gets the selection fill, and
// hover fill appears only while no press or drag is pending.
void PlacesSidebar::draw_row(cairo_t* cr, Context& ctx, std::size_t index, Rect band, bool card)
{
    auto const& theme = ctx.look();
    auto const& p = *place(index);
    Rect const row = band.inset(0, 2);
    bool const current = is_current(index);
    if (card) {
        panel_shadow(cr, row, theme.panel_radius, theme);
        panel_ground(cr, row, theme.panel_radius, theme);
        panel_border(cr, row, theme.panel_radius, theme);
    } else if (current) {
        fill_rounded(cr, row, theme.panel_radius, theme.selection);
    } else if (m_hover == index && !m_drag) {
        fill_rounded(cr, row, theme.panel_radius, theme.hover);
    }
    if (m_focused && m_focus == index && !card)
        focus_ring(cr, row, theme.panel_radius, theme, 1.5);
    // A 17-pixel glyph box, 12 pixels in from the row's left, vertically centred and rounded to
    // whole pixels.
    Rect const glyph = Rect::from_xywh(row.left + 12, std::round(row.center().y - 8.5), 17, 17);
    draw_glyph(cr, place_glyph_icon(p.glyph), glyph, current ? theme.text : theme.text_secondary, 1.5);
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.color = theme.text;
    style.weight = current ? FontWeight::Semibold : FontWeight::Regular;
    // The label runs from 8 pixels right of the glyph to 8 pixels before the row's right edge. The
    // current place is set in semibold.
    TextRenderer::shared().draw_text(cr, p.label, { glyph.right + 8, row.top, row.right - 8, row.bottom }, style);
}

void PlacesSidebar::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    // The scale is refreshed before geometry() so that headings and rows use this frame's theme.
    m_text_scale = theme.text_scale;
    fill_rect(cr, m_bounds, theme.sidebar_background);
    fill_rect(cr, { m_bounds.right - 1, m_bounds.top, m_bounds.right, m_bounds.bottom }, theme.edge);
    // Headings and rows are clipped to the sidebar. The dragged card is drawn after cairo_restore,
    // so it can float past the sidebar's edges.
    cairo_save(cr);
    cairo_rectangle(cr, m_bounds.left, m_bounds.top, m_bounds.width(), m_bounds.height());
    cairo_clip(cr);

    auto const g = geometry();
    auto& text = TextRenderer::shared();
    auto heading = TextStyle::themed(theme, theme.text_size_small);
    heading.color = theme.text_secondary;
    heading.weight = FontWeight::Semibold;
    auto header = [&](std::string_view id, double top) {
        text.draw_text(cr, upper_case(i18n::tr(id)), { m_bounds.left + 24, top, m_bounds.right - 12, top + g.header_height() },
            heading);
    };
    // The favourites heading appears only when there are favourites. The system heading is always
    // drawn, even over an empty system list.
    if (!m_favourites.empty())
        header("files-place-favourites", g.favourites_header_top());
    header("files-place-system", g.system_header_top());
    draw_remote_group(cr, ctx, g);

    // While reordering, the rows between source and target make room at the target slot.
    auto const order = reorder();
    for (std::size_t i = 0; i < g.places(); ++i) {
        // The source row is skipped here and drawn last, as the floating card.
        if (order && i == order->first)
            continue;
        std::size_t slot = i;
        // Only favourites shift, so system rows always keep their own slots.
        if (order && i < m_favourites.size()) {
            auto const [from, to] = *order;
            // Example: dragging from 1 to 3 draws rows 2 and 3 in slots 1 and 2, leaving slot 3
            // empty for the card. Dragging from 3 to 1 draws rows 1 and 2 in slots 2 and 3.
            if (from < to && i > from && i <= to)
                slot = i - 1;
            else if (to < from && i >= to && i < from)
                slot = i + 1;
        }
        draw_row(cr, ctx, i, g.row_rect(slot), false);
    }
    if (m_drop_highlight)
        stroke_rounded(cr, m_bounds.inset(4), theme.panel_radius, theme.focus_ring, 2);
    cairo_restore(cr);
    if (order) {
        Rect band = g.row_rect(order->first);
        // The card follows the pointer while keeping the offset at which the row was grabbed. It
        // takes its left and right edges from the source row.
        double const top = m_drag->position.y - m_drag->grab_offset;
        band = { band.left, top, band.right, top + g.row_height() };
        draw_row(cr, ctx, order->first, band, true);
    }
}

void PlacesSidebar::draw_remote_group(cairo_t* cr, Context& ctx, SidebarGeometry const& g)
{
    // Nothing at all is drawn without remote accounts, including the heading.
    if (m_remote.empty())
        return;
    auto const& theme = ctx.look();
    auto heading = TextStyle::themed(theme, theme.text_size_small);
    heading.color = theme.text_secondary;
    heading.weight = FontWeight::Semibold;
    double const top = g.remote_header_top();
    TextRenderer::shared().draw_text(cr, upper_case(std::string(remote_group_title)),
        { m_bounds.left + 24, top, m_bounds.right - 12, top + g.header_height() }, heading);
    // Remote rows occupy the indices after all places. Their hover is suppressed while a press or
    // drag is pending, as it is for place rows.
    for (std::size_t i = g.places(); i < g.count(); ++i)
        draw_remote_row(cr, theme, *remote_place(i), g.row_rect(i),
            { .hovered = m_hover == i && !m_drag, .focused = m_focused && m_focus == i });
}

EventResult PlacesSidebar::handle_key(KeyEvent const& key)
{
    auto const n = row_count();
    auto const& k = key.key;
    // With no rows, the four navigation keys are still reported as handled, and every other key is
    // ignored.
    if (n == 0)
        return k == "ArrowDown" || k == "ArrowUp" || k == "Home" || k == "End" ? EventResult::Handled : EventResult::Ignored;
    // A missing or stale focus acts as a clamped row. For example, focus 9 with 4 rows acts as row
    // 3, and no focus acts as row 0.
    std::size_t const at = std::min(m_focus.value_or(0), n - 1);
    if (k == "ArrowDown") {
        // The first ArrowDown with no focus lands on row 0 instead of skipping to row 1.
        m_focus = m_focus ? std::min(at + 1, n - 1) : at;
    } else if (k == "ArrowUp") {
        m_focus = at > 0 ? at - 1 : 0;
    } else if (k == "Home") {
        m_focus = 0;
    } else if (k == "End") {
        m_focus = n - 1;
    } else if (k == "Enter" && !key.mods) {
        if (!m_focus)
            return EventResult::Ignored;
        open(at);
    } else if (k == "ContextMenu") {
        // The context menu exists only for favourites, so system and remote rows ignore the key.
        if (!m_focus || at >= m_favourites.size())
            return EventResult::Ignored;
        m_commands.push(command::ShowFavouriteMenu { m_favourites[at].path });
    } else {
        return EventResult::Ignored;
    }
    return EventResult::Handled;
}

EventResult PlacesSidebar::handle_event(Event const& event, Context& ctx)
{
    // The scale is refreshed first so that hit testing matches the current theme.
    m_text_scale = ctx.look().text_scale;
    auto const g = geometry();
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_pointer = move->position;
        m_hover = g.hit(move->position);
        if (!m_drag)
            return EventResult::Ignored;
        m_drag->position = move->position;
        // A press becomes a reorder once the pointer is at least drag_threshold away in
        // straight-line distance. For example, moving 3 right and 4 down gives 5, which starts the
        // drag.
        if (!m_drag->dragging && std::hypot(move->position.x - m_drag->press.x, move->position.y - m_drag->press.y) >= drag_threshold)
            m_drag->dragging = true;
        if (m_drag->dragging)
            m_drag->target = reorder_target(g, m_drag->source, move->position.y, m_drag->grab_offset);
        return EventResult::Handled;
    }
    if (auto const* key = std::get_if<KeyEvent>(&event)) {
        if (!m_focused || !key->pressed)
            return EventResult::Ignored;
        return handle_key(*key);
    }
    auto const* button = std::get_if<PointerButtonEvent>(&event);
    if (!button)
        return EventResult::Ignored;
    m_pointer = button->position;
    if (!button->pressed) {
        // A release is handled wherever it happens, even outside bounds, as long as a press is
        // pending. Releases of any other button are ignored.
        if (button->button != PointerButton::Primary || !m_drag)
            return EventResult::Ignored;
        // Copied before reset so the fields stay usable after m_drag is cleared.
        auto const drag = *m_drag;
        m_drag.reset();
        if (drag.dragging) {
            // Dropping a favourite back onto its own slot pushes nothing.
            if (drag.target != drag.source)
                m_commands.push(command::MoveFavourite { drag.source, drag.target });
        } else {
            // A press that never passed the threshold opens the pressed favourite, wherever the
            // release lands.
            open(drag.source);
        }
        return EventResult::Handled;
    }
    if (!m_bounds.contains(button->position))
        return EventResult::Ignored;
    auto const index = g.hit(button->position);
    // A secondary press inside bounds is always consumed. The menu opens only when it lands on a
    // favourite.
    if (button->button == PointerButton::Secondary) {
        if (index && *index < m_favourites.size())
            m_commands.push(command::ShowFavouriteMenu { m_favourites[*index].path });
        return EventResult::Handled;
    }
    // Other buttons, and presses on headings, margins or gaps, are consumed with no effect.
    if (button->button != PointerButton::Primary || !index)
        return EventResult::Handled;
    // Focus is set before set_focus, so set_focus keeps this row instead of picking the current
    // place. The request flag then asks for keyboard focus.
    m_focus = index;
    set_focus(true);
    m_focus_request = true;
    if (*index < m_favourites.size()) {
        // Opening waits for the release: the press may become a reorder drag.
        double const top = g.row_rect(*index).top;
        // The grab offset is the press height above the row's top, which keeps the card's position
        // relative to the pointer.
        m_drag = Drag { *index, *index, button->position.y - top, button->position, button->position, false };
    } else {
        // System and remote rows open right away on press, since only favourites can be dragged.
        open(*index);
    }
    return EventResult::Handled;
}

CursorShape PlacesSidebar::cursor_shape(Point point) const
{
    if (m_drag && m_drag->dragging)
        return CursorShape::Move;
    // Any row shows the pointer cursor. Headings and gaps show the default cursor.
    return geometry().hit(point) ? CursorShape::Pointer : CursorShape::Default;
}

bool PlacesSidebar::perform_action(std::string_view action)
{
    // Acts only while focus names an existing row. "open" works on any row, "menu" only on
    // favourites, and any other action returns false.
    if (!m_focus || (!place(*m_focus) && !remote_place(*m_focus)))
        return false;
    if (action == "open") {
        open(*m_focus);
        return true;
    }
    if (action == "menu" && *m_focus < m_favourites.size()) {
        m_commands.push(command::ShowFavouriteMenu { m_favourites[*m_focus].path });
        return true;
    }
    return false;
}

bool PlacesSidebar::perform_node_action(std::string_view node_id, std::string_view action)
{
    auto const n = row_count();
    for (std::size_t i = 0; i < n; ++i) {
        auto const* r = remote_place(i);
        // Remote rows match their stored id, and places match the id derived from their path. The
        // first match is focused and the action is run on it. An unmatched id returns false and
        // leaves focus unchanged.
        if (r ? r->resource_id == node_id : place_resource_id(place(i)->path) == node_id) {
            m_focus = i;
            return perform_action(action);
        }
    }
    return false;
}

AccessibilityNode PlacesSidebar::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Navigation;
    node.id = "files.places";
    node.label = i18n::tr("files-a11y-places");
    node.bounds = m_bounds;
    node.focused = m_focused;
    // The widget's value is the focused row's label. It stays empty when focus is unset or out of
    // range.
    if (m_focus) {
        if (auto const* p = place(*m_focus))
            node.value = p->label;
        else if (auto const* r = remote_place(*m_focus))
            node.value = r->label;
    }
    auto const g = geometry();
    // Place rows are numbered over favourites and system places together. Remote rows get their
    // own count in a nested group.
    auto const n = g.places();
    for (std::size_t i = 0; i < n; ++i) {
        auto const& p = *place(i);
        bool const favourite = i < m_favourites.size();
        AccessibilityNode row;
        row.role = Role::ListItem;
        row.id = place_resource_id(p.path);
        row.label = p.label;
        row.description = i18n::tr_args("files-a11y-place-description",
            { { "section", i18n::tr(favourite ? "files-a11y-favourite" : "files-a11y-system-location") },
                { "path", model::lossy_utf8(p.path.native()) } });
        // Bounds are clipped to the sidebar, so rows scrolled past its edge report only their
        // visible part.
        row.bounds = g.row_rect(i).intersected(m_bounds);
        row.focused = m_focus == i;
        row.selected = is_current(i);
        row.position = static_cast<uint32_t>(i + 1);
        row.set_size = static_cast<uint32_t>(n);
        // The actions listed here mirror perform_action: "menu" is offered only on favourites.
        row.actions = favourite ? std::vector<std::string> { "open", "menu" } : std::vector<std::string> { "open" };
        node.children.push_back(std::move(row));
    }
    if (!m_remote.empty()) {
        AccessibilityNode group;
        group.role = Role::List;
        group.id = "files.remote-accounts";
        group.label = std::string(remote_group_title);
        for (std::size_t i = g.places(); i < g.count(); ++i) {
            auto row = remote_place_node(*remote_place(i), g.row_rect(i).intersected(m_bounds));
            row.focused = m_focus == i;
            // Positions restart at 1 within the group. For example, with 5 places, index 5 is
            // position 1.
            row.position = static_cast<uint32_t>(i - g.places() + 1);
            row.set_size = static_cast<uint32_t>(m_remote.size());
            group.children.push_back(std::move(row));
        }
        node.children.push_back(std::move(group));
    }
    return node;
}

}
