/*
 * Implements a pop-up menu with cascading submenus, kept as a stack of levels: level 0 shows
 * m_items, and each deeper level shows the submenu of the row in the level above recorded as its
 * parent_row. open_at builds and places the first level, and open_submenu cuts the stack at a
 * level and pushes a child level beside one of its rows. Key, pointer and wheel events change
 * highlights, scroll offsets and the stack; choosing a leaf entry stores its id for
 * take_activation and closes the menu. Drawing and the accessibility tree walk the same stack, and
 * set_viewport re-clamps open levels when the viewport changes.
 */
#include "platform/ui/widgets/context_menu.hpp"

#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"

#include <algorithm>
#include <cairo.h>

namespace platform::ui {

namespace {

constexpr double min_width = 184;
constexpr double label_inset = 18;  // from the panel edge to the label
constexpr double chevron_room = 24; // right of the label when the entry opens a submenu
constexpr double accelerator_gap = 32;
constexpr double edge_margin = 4;   // kept free between a menu and the viewport's edge, when it fits

TextStyle label_style(Theme const& theme, Color color)
{
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.color = color;
    return style;
}

// Position of a span of `length` starting at `want` inside [lo, hi): flipped to end at `flip_end`
// when it would pass hi, then shifted inside.
double place(double want, double length, double lo, double hi, double flip_end)
{
    // Example: want 700, length 200, range 0 to 800, flip_end 700: 900 passes 800 and 500 fits, so
    // pos is 500. When the span is longer than the range, the final max lets lo win.
    double pos = want;
    if (pos + length > hi && flip_end - length >= lo)
        pos = flip_end - length;
    pos = std::min(pos, hi - length);
    return std::max(pos, lo);
}

}

ContextMenu::ContextMenu(std::string id)
    : m_id(std::move(id))
{
}

void ContextMenu::push(MenuItem item)
{
    // Pushing or clearing closes the menu first, so no level's parent_row can point at a row that
    // has changed.
    close();
    m_items.push_back(std::move(item));
}

void ContextMenu::clear()
{
    close();
    m_items.clear();
}

std::vector<MenuItem> const& ContextMenu::items_of(std::size_t level) const
{
    // Each level's parent_row is a row in the level above it; this needs m_levels to hold more
    // than `level` entries.
    auto const* items = &m_items;
    for (std::size_t i = 1; i <= level; ++i)
        items = &(*items)[m_levels[i].parent_row].submenu;
    return *items;
}

Rect ContextMenu::bounds_for_levels() const
{
    auto vp = m_viewport;
    // The margin is kept only when the viewport can still hold the minimum width and four rows; a
    // smaller viewport is used whole.
    if (vp.width() > 2 * edge_margin + min_width && vp.height() > 2 * edge_margin + 4 * row_height)
        vp = vp.inset(edge_margin);
    return vp;
}

ContextMenu::Level ContextMenu::make_level(std::vector<MenuItem> const& items, Point at) const
{
    auto& text = TextRenderer::shared();
    auto style = label_style(*m_theme, m_theme->text);
    double width = min_width;
    double height = 2 * padding;
    for (auto const& item : items) {
        if (item.kind == MenuItem::Kind::Separator) {
            height += separator_height;
            continue;
        }
        // Row width is the label with the inset on both sides, plus the accelerator and its gap,
        // plus room for a chevron; the widest row, rounded up and at least min_width, sets the
        // panel width, which is then capped to the viewport like the height. Rows beyond the
        // capped height are reached by scrolling.
        double w = 2 * label_inset + text.measure(item.label, style).width;
        if (!item.accelerator.empty())
            w += accelerator_gap + text.measure(item.accelerator, style).width;
        if (item.has_submenu())
            w += chevron_room;
        width = std::max(width, std::ceil(w));
        height += row_height;
    }
    auto const vp = bounds_for_levels();
    width = std::min(width, std::max(vp.width(), 1.0));
    height = std::min(height, std::max(vp.height(), 1.0));
    Level level;
    // `at.x` may be a flip target for submenus; the caller places it, here only the top-left.
    level.rect = Rect::from_xywh(at.x, at.y, width, height);
    double y = padding;
    for (auto const& item : items) {
        double h = item.kind == MenuItem::Kind::Separator ? separator_height : row_height;
        // Rows are stored in panel-local coordinates starting below the top padding; row_rect
        // moves them to the screen.
        level.rows.push_back({ 0, y, width, y + h });
        y += h;
    }
    return level;
}

void ContextMenu::open_at(Point at)
{
    m_levels.clear();
    m_activation.reset();
    if (m_items.empty())
        return;
    auto level = make_level(m_items, at);
    auto const vp = bounds_for_levels();
    double const w = level.rect.width(), h = level.rect.height();
    // The pointer itself is the flip target, so a menu that would pass the right or bottom edge
    // opens to end at the click: a click at x 700 with width 200 and right edge 800 gives x 500.
    double x = place(at.x, w, vp.left, vp.right, at.x);
    double y = place(at.y, h, vp.top, vp.bottom, at.y);
    level.rect = Rect::from_xywh(x, y, w, h);
    m_levels.push_back(std::move(level));
}

void ContextMenu::open_end_aligned(Point top_right)
{
    // open_at supplies the size and vertical placement; the level is then moved so its right edge
    // lands on top_right.x, clamped inside the viewport.
    open_at(top_right);
    if (m_levels.empty())
        return;
    auto& rect = m_levels.front().rect;
    auto const vp = bounds_for_levels();
    double const x = std::max(std::min(top_right.x - rect.width(), vp.right - rect.width()), vp.left);
    rect = Rect::from_xywh(x, rect.top, rect.width(), rect.height());
}

void ContextMenu::open_submenu(std::size_t level, std::size_t row, bool highlight_first)
{
    // Dropping deeper levels first means only one submenu per level is open. The new level
    // overlaps the parent's right edge by submenu_overlap, or flips to overlap its left edge, and
    // its first row lines up with the anchor row.
    m_levels.resize(level + 1);
    m_levels[level].highlight = row;
    auto const& items = items_of(level)[row].submenu;
    auto const parent = m_levels[level].rect;
    auto const anchor = row_rect(level, row);
    auto sub = make_level(items, {});
    auto const vp = bounds_for_levels();
    double const w = sub.rect.width(), h = sub.rect.height();
    double x = place(parent.right - submenu_overlap, w, vp.left, vp.right, parent.left + submenu_overlap);
    double y = place(anchor.top - padding, h, vp.top, vp.bottom, anchor.top - padding);
    sub.rect = Rect::from_xywh(x, y, w, h);
    sub.parent_row = row;
    m_levels.push_back(std::move(sub));
    if (highlight_first)
        move_highlight(level + 1, 1, false);
}

void ContextMenu::close()
{
    m_levels.clear();
}

Rect ContextMenu::row_rect(std::size_t level, std::size_t row) const
{
    auto const& l = m_levels[level];
    // Subtracting the scroll offset moves scrolled rows upward.
    return l.rows[row].translated(l.rect.left, l.rect.top - l.scroll);
}

std::optional<std::pair<std::size_t, std::size_t>> ContextMenu::hit(Point point) const
{
    // Deeper levels are searched first because they are drawn above their parents. A point on a
    // panel but outside every row returns rows.size() as the row, so callers compare the row
    // against the item count.
    for (std::size_t level = m_levels.size(); level-- > 0;) {
        auto const& l = m_levels[level];
        if (!l.rect.contains(point))
            continue;
        for (std::size_t row = 0; row < l.rows.size(); ++row) {
            if (row_rect(level, row).contains(point))
                return std::pair { level, row };
        }
        return std::pair { level, l.rows.size() }; // on the panel's padding
    }
    return std::nullopt;
}

std::optional<std::size_t> ContextMenu::item_at(Point point) const
{
    auto h = hit(point);
    // Only rows of the top level are reported.
    if (!h || h->first != 0 || h->second >= m_items.size())
        return std::nullopt;
    return h->second;
}

std::optional<std::string> ContextMenu::take_activation()
{
    // The activation is moved out and reset, so each one is returned once.
    auto out = std::move(m_activation);
    m_activation.reset();
    return out;
}

void ContextMenu::choose(std::size_t level, std::size_t row, bool by_keyboard)
{
    auto const& item = items_of(level)[row];
    // Disabled entries do nothing; a non-entry row without a submenu sets no activation but still
    // closes the menu.
    if (item.kind == MenuItem::Kind::Entry && !item.enabled)
        return;
    if (item.has_submenu()) {
        open_submenu(level, row, by_keyboard);
        return;
    }
    // An entry with an empty id closes the menu without producing an activation.
    if (item.kind == MenuItem::Kind::Entry && !item.id.empty())
        m_activation = item.id;
    close();
}

void ContextMenu::move_highlight(std::size_t level, int step, bool from_end)
{
    auto const& items = items_of(level);
    auto& l = m_levels[level];
    auto const n = static_cast<long>(items.size());
    if (n == 0)
        return;
    // Home and End, or no current highlight, start one step outside the list so the first step
    // lands on the first or last row: with five items, ArrowUp and no highlight starts at 5 and
    // tries 4 first.
    long at = from_end ? (step > 0 ? -1 : n) : (l.highlight ? long(*l.highlight) : (step > 0 ? -1 : n));
    for (long tried = 0; tried < n; ++tried) {
        at += step;
        // Home and End stop at the list's end instead of wrapping, leaving the highlight unchanged
        // when nothing there is selectable. Arrows wrap, so step 1 from 4 of 5 reaches 0; trying
        // at most n rows ends the loop when none is selectable.
        if (from_end && (at < 0 || at >= n))
            return;
        at = (at % n + n) % n;
        if (items[at].is_selectable()) {
            l.highlight = std::size_t(at);
            // Moving the highlight closes any deeper submenu.
            m_levels.resize(level + 1);
            keep_visible(level);
            return;
        }
    }
}

void ContextMenu::set_viewport(Rect viewport)
{
    // The first viewport always counts as a change.
    bool const changed = !m_viewport_set || !(viewport == m_viewport);
    m_viewport = viewport;
    m_viewport_set = true;
    if (changed && is_open())
        keep_levels_inside();
}

void ContextMenu::keep_levels_inside()
{
    auto const vp = bounds_for_levels();
    for (std::size_t i = 0; i < m_levels.size(); ++i) {
        auto& l = m_levels[i];
        // Content height comes from the rows, not the current rect, so a level shrunk by a small
        // viewport grows back when room returns; the scroll offset is then clamped to the new
        // overflow.
        double const content = l.rows.empty() ? 2 * padding : l.rows.back().bottom + padding;
        double const w = l.rect.width();
        double const h = std::min(content, std::max(vp.height(), 1.0));
        double const x = std::max(std::min(l.rect.left, vp.right - w), vp.left);
        double const y = std::max(std::min(l.rect.top, vp.bottom - h), vp.top);
        l.rect = Rect::from_xywh(x, y, w, h);
        l.scroll = std::clamp(l.scroll, 0.0, std::max(0.0, content - h));
        keep_visible(i);
    }
}

void ContextMenu::keep_visible(std::size_t level)
{
    auto& l = m_levels[level];
    if (!l.highlight)
        return;
    auto const row = l.rows[*l.highlight];
    // For instance, with padding 8, view 100 and scroll 0, a highlighted row spanning 120 to 152
    // sets scroll to 44 so its bottom meets the view's bottom.
    double const view = l.rect.height() - 2 * padding;
    if (row.top - padding < l.scroll)
        l.scroll = row.top - padding;
    else if (row.bottom - padding > l.scroll + view)
        l.scroll = row.bottom - padding - view;
}

EventResult ContextMenu::handle_key(KeyEvent const& key)
{
    // Key releases are consumed without effect. handle_event reaches here only while open, so at
    // least one level exists for the line below.
    if (!key.pressed)
        return EventResult::Handled;
    auto const level = m_levels.size() - 1;
    auto& l = m_levels[level];
    auto const& k = key.key;
    if (k == "ArrowDown")
        move_highlight(level, 1, false);
    else if (k == "ArrowUp")
        move_highlight(level, -1, false);
    else if (k == "Home")
        move_highlight(level, 1, true);
    else if (k == "End")
        move_highlight(level, -1, true);
    else if (k == "Enter" || k == " ") {
        if (l.highlight)
            choose(level, *l.highlight, true);
    } else if (k == "ArrowRight") {
        // ArrowRight opens only an enabled submenu, highlighting its first selectable row.
        if (l.highlight && items_of(level)[*l.highlight].has_submenu() && items_of(level)[*l.highlight].enabled)
            open_submenu(level, *l.highlight, true);
    } else if (k == "ArrowLeft") {
        // ArrowLeft closes submenus but never the top level; Escape pops one level and so closes
        // the whole menu from the top level.
        if (level > 0) {
            m_levels.pop_back();
        }
    } else if (k == "Escape") {
        m_levels.pop_back();
    }
    return EventResult::Handled;
}

EventResult ContextMenu::handle_pointer(Event const& event)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        auto h = hit(move->position);
        if (!h)
            return EventResult::Handled;
        auto [level, row] = *h;
        auto& l = m_levels[level];
        auto const& items = items_of(level);
        if (row < items.size() && items[row].is_selectable()) {
            // Work is done only when the highlight changes or a deeper level is open; keep_sub
            // stops a pointer moving within the parent row from reopening the same submenu, which
            // would reset its highlight and scroll.
            if (l.highlight != row || m_levels.size() > level + 1) {
                bool const keep_sub = m_levels.size() > level + 1 && m_levels[level + 1].parent_row == row;
                if (items[row].has_submenu()) {
                    if (!keep_sub)
                        open_submenu(level, row, false);
                } else {
                    m_levels.resize(level + 1);
                }
                m_levels[level].highlight = row;
            }
        } else if (m_levels.size() == level + 1 && l.highlight) {
            l.highlight.reset();
        }
        return EventResult::Handled;
    }
    if (auto const* press = std::get_if<PointerButtonEvent>(&event)) {
        if (!press->pressed)
            return EventResult::Handled;
        auto h = hit(press->position);
        if (!h) {
            close();
            return EventResult::Handled;
        }
        // Any press outside every level closes the menu; a middle-button press inside it does
        // nothing.
        if (h->second < items_of(h->first).size() && press->button != PointerButton::Middle)
            choose(h->first, h->second, false);
        return EventResult::Handled;
    }
    if (auto const* wheel = std::get_if<ScrollEvent>(&event)) {
        if (auto h = hit(wheel->position)) {
            auto& l = m_levels[h->first];
            // Line steps are scaled by row_height, and a positive dy lowers the offset toward the
            // top.
            double const content = l.rows.empty() ? 0 : l.rows.back().bottom + padding;
            double const step = wheel->unit == ScrollUnit::Lines ? wheel->dy * row_height : wheel->dy;
            l.scroll = std::clamp(l.scroll - step, 0.0, std::max(0.0, content - l.rect.height()));
        }
        return EventResult::Handled;
    }
    return EventResult::Handled;
}

EventResult ContextMenu::handle_event(Event const& event, Context& ctx)
{
    // The theme is refreshed from the context on each event, layout and overlay draw, so
    // measurement and painting follow theme changes.
    m_theme = ctx.theme;
    if (!is_open())
        return EventResult::Ignored;
    // While the menu is open it consumes keys, text input and pointer events, but lets focus
    // events pass.
    if (auto const* key = std::get_if<KeyEvent>(&event))
        return handle_key(*key);
    if (std::holds_alternative<TextInputEvent>(event))
        return EventResult::Handled;
    if (std::holds_alternative<FocusEvent>(event))
        return EventResult::Ignored;
    return handle_pointer(event);
}

void ContextMenu::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_theme = ctx.theme;
    // Until set_viewport is called the widget's own bounds serve as the viewport.
    if (!m_viewport_set)
        m_viewport = bounds;
}

void ContextMenu::draw_level(cairo_t* cr, std::size_t level) const
{
    auto const& theme = *m_theme;
    auto const& l = m_levels[level];
    auto const& items = items_of(level);
    double const radius = theme.panel_radius;
    panel_shadow(cr, l.rect, radius, theme);
    panel_ground(cr, l.rect, radius, theme);
    cairo_save(cr);
    // The clip is inset vertically by half the padding so scrolled rows stop short of the panel's
    // top and bottom edges.
    rounded_rect(cr, l.rect.inset(0, padding / 2), radius);
    cairo_clip(cr);
    auto& text = TextRenderer::shared();
    for (std::size_t row = 0; row < items.size(); ++row) {
        auto const r = row_rect(level, row);
        // Rows scrolled out of the panel are skipped.
        if (!r.intersects(l.rect))
            continue;
        auto const& item = items[row];
        if (item.kind == MenuItem::Kind::Separator) {
            separator(cr, { r.left + padding, std::round(r.center().y) }, r.width() - 2 * padding, Orientation::Horizontal,
                theme.separator);
            continue;
        }
        bool const lit = l.highlight == row;
        if (lit)
            fill_rounded(cr, r.inset(padding, 1), 6, theme.hover);
        auto const color = item.enabled ? theme.text : theme.text_disabled;
        auto style = label_style(theme, color);
        // The chevron and accelerator are placed right to left, each shrinking `right`; the label
        // gets what remains, never a negative width.
        double right = r.right - label_inset;
        if (item.has_submenu()) {
            auto const box = Rect::from_xywh(r.right - label_inset - 12, r.center().y - 8, 16, 16);
            draw_glyph(cr, Glyph::ChevronRight, box, item.enabled ? theme.text_secondary : theme.text_disabled);
            right -= chevron_room - 4;
        }
        if (!item.accelerator.empty()) {
            auto acc = label_style(theme, item.enabled ? theme.text_secondary : theme.text_disabled);
            acc.align = TextAlign::End;
            double const w = text.measure(item.accelerator, acc).width;
            text.draw_text(cr, item.accelerator, { right - w - 1, r.top, right, r.bottom }, acc);
            right -= w + accelerator_gap;
        }
        text.draw_text(cr, item.label, { r.left + label_inset, r.top, std::max(r.left + label_inset, right), r.bottom }, style);
    }
    cairo_restore(cr);
    panel_border(cr, l.rect, radius, theme);
}

void ContextMenu::draw_overlay(cairo_t* cr, Context& ctx)
{
    m_theme = ctx.theme;
    for (std::size_t level = 0; level < m_levels.size(); ++level)
        draw_level(cr, level);
}

AccessibilityNode ContextMenu::level_node(std::size_t level, std::vector<MenuItem> const& items) const
{
    AccessibilityNode node;
    node.role = Role::Menu;
    // Submenu levels get ids built from the menu id and their depth.
    node.id = level == 0 ? m_id : m_id + ".sub" + std::to_string(level);
    node.bounds = m_levels[level].rect;
    // Position and set size count only entries, so separators and other rows are left out of the
    // numbering.
    uint32_t count = 0;
    for (auto const& item : items)
        count += item.kind == MenuItem::Kind::Entry;
    uint32_t position = 0;
    for (std::size_t row = 0; row < items.size(); ++row) {
        auto const& item = items[row];
        if (item.kind != MenuItem::Kind::Entry)
            continue;
        AccessibilityNode child;
        child.role = Role::MenuItem;
        child.id = item.id;
        child.label = item.label;
        child.description = item.accelerator;
        child.bounds = row_rect(level, row);
        child.disabled = !item.enabled;
        child.selected = m_levels[level].highlight == row;
        child.position = ++position;
        child.set_size = count;
        if (item.enabled)
            child.actions.push_back(item.has_submenu() ? "open" : "activate");
        // An open submenu is nested under the row that opened it, recursively down the stack.
        if (level + 1 < m_levels.size() && m_levels[level + 1].parent_row == row)
            child.children.push_back(level_node(level + 1, item.submenu));
        node.children.push_back(std::move(child));
    }
    return node;
}

AccessibilityNode ContextMenu::accessibility() const
{
    // A closed menu exposes a bare node carrying only its id.
    if (!is_open()) {
        AccessibilityNode node;
        node.id = m_id;
        return node;
    }
    return level_node(0, m_items);
}

}
