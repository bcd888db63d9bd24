/*
 * Runs the completion field: a TextInput holds the text and a popup list of candidates is drawn as
 * an overlay. begin_edit stores the provider and turns editing on. refresh asks the provider again
 * after every change of the text and resets the highlight and scroll. Keys and pointer events on
 * the list are handled here first; the rest go to the TextInput, whose dirty flag triggers
 * refresh. Enter or Escape leaves an outcome in m_outcome until take_outcome reads it.
 */
#include "platform/ui/widgets/autocomplete.hpp"

#include "platform/ui/painter.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The list is at least this wide even under a narrow field; list_rect still trims it to the
// viewport.
constexpr double min_list_width = 280;

std::string folded(std::string_view text)
{
    // Sanitising gives g_utf8_casefold valid UTF-8; it returns a newly allocated string, which is
    // copied and then freed.
    auto clean = sanitize_utf8(text);
    gchar* f = g_utf8_casefold(clean.data(), static_cast<gssize>(clean.size()));
    std::string out(f);
    g_free(f);
    return out;
}

}

std::vector<Completion> filter_completions(std::span<Completion const> candidates, std::string_view typed)
{
    // Both sides are case-folded; an empty typed text gives an empty prefix, which keeps every
    // candidate.
    auto const prefix = folded(typed);
    std::vector<Completion> out;
    for (auto const& c : candidates)
        if (folded(c.label).starts_with(prefix))
            out.push_back(c);
    return out;
}

Autocomplete::Autocomplete()
    : m_input("autocomplete")
{
}

Autocomplete& Autocomplete::with_id(std::string id)
{
    m_input.set_id(std::move(id));
    return *this;
}

Autocomplete& Autocomplete::with_placeholder(std::string placeholder)
{
    m_input.set_placeholder(std::move(placeholder));
    return *this;
}

void Autocomplete::begin_edit(std::string_view text, CompletionProvider provider)
{
    m_provider = std::move(provider);
    m_editing = true;
    // Drops any outcome left unread from an earlier edit.
    m_outcome.reset();
    m_input.set_text(text);
    m_input.select_all();
    m_input.set_focus(true);
    // Editing is already on here, which refresh needs before it will call the provider.
    refresh();
}

void Autocomplete::set_text(std::string_view text)
{
    m_input.set_text(text);
    refresh();
}

void Autocomplete::close()
{
    m_editing = false;
    m_provider = nullptr;
    m_completions.clear();
    m_highlight.reset();
    m_outcome.reset();
    m_input.set_text("");
    m_input.set_focus(false);
}

std::optional<AutocompleteOutcome> Autocomplete::take_outcome()
{
    // Moving out of an optional leaves it engaged with a moved-from value, hence the explicit
    // reset.
    auto out = std::move(m_outcome);
    m_outcome.reset();
    return out;
}

void Autocomplete::refresh()
{
    m_completions = m_editing && m_provider ? m_provider(m_input.text()) : std::vector<Completion> {};
    // A new list makes the old highlight index and scroll position meaningless, so both start
    // over.
    m_highlight.reset();
    m_first_row = 0;
}

void Autocomplete::accept(std::size_t index)
{
    // Copied before set_text, because refresh replaces m_completions; at() throws on an index past
    // the end.
    auto text = m_completions.at(index).replacement;
    m_input.set_text(text);
    refresh();
}

void Autocomplete::set_highlight(std::optional<std::size_t> index)
{
    m_highlight = index;
    if (!index)
        return;
    // Scrolls just enough to show the highlighted row: with 8 visible rows and the first row at 0,
    // highlighting index 9 makes the first row 2, so rows 2 to 9 show.
    if (*index < m_first_row)
        m_first_row = *index;
    else if (*index >= m_first_row + visible_rows)
        m_first_row = *index + 1 - visible_rows;
}

Rect Autocomplete::list_rect() const
{
    if (!list_visible())
        return {};
    auto const field = m_input.bounds();
    double const w = std::max(field.width(), min_list_width);
    double const h = double(std::min(m_completions.size(), visible_rows)) * row_height + 2 * list_padding;
    // With no viewport set, a very large rectangle is used, so the clamps below never move the
    // list.
    auto const vp = m_viewport.is_empty() ? Rect { -1e9, -1e9, 1e9, 1e9 } : m_viewport;
    double y = field.bottom + list_gap;
    // The list flips above the field only when it overflows the bottom and fits above: with field
    // bottom 500 and 3 rows (height 3*32+12=108), a viewport ending at 580 puts it at field.top -
    // 112.
    if (y + h > vp.bottom && field.top - list_gap - h >= vp.top)
        y = field.top - list_gap - h;
    // Then it is clamped into the viewport, the top edge winning when the list is taller, and its
    // size is cut to the viewport's.
    y = std::max(std::min(y, vp.bottom - h), vp.top);
    double x = std::max(std::min(field.left, vp.right - w), vp.left);
    return Rect::from_xywh(x, y, std::min(w, vp.width()), std::min(h, vp.height()));
}

Rect Autocomplete::row_rect(std::size_t index) const
{
    auto const list = list_rect();
    // The offset is unsigned, so callers pass only rows at or after m_first_row.
    double const top = list.top + list_padding + double(index - m_first_row) * row_height;
    return { list.left, top, list.right, top + row_height };
}

std::optional<std::size_t> Autocomplete::row_at(Point point) const
{
    auto const list = list_rect();
    if (!list.contains(point))
        return std::nullopt;
    auto const last = std::min(m_completions.size(), m_first_row + visible_rows);
    for (auto i = m_first_row; i < last; ++i)
        if (row_rect(i).contains(point))
            return i;
    return std::nullopt;
}

EventResult Autocomplete::handle_key(KeyEvent const& key, Context& ctx)
{
    auto const& k = key.key;
    auto const n = m_completions.size();
    if (k == "ArrowDown" && n > 0) {
        set_highlight(m_highlight ? std::min(*m_highlight + 1, n - 1) : 0);
        return EventResult::Handled;
    }
    if (k == "ArrowUp" && n > 0) {
        // Up from the first entry clears the highlight, so Enter submits the field's text again.
        set_highlight(m_highlight && *m_highlight > 0 ? std::optional(*m_highlight - 1) : std::nullopt);
        return EventResult::Handled;
    }
    // Tab is consumed even with an empty list; Tab with modifiers goes on to the TextInput.
    if (k == "Tab" && !key.mods) {
        if (n > 0)
            accept(m_highlight.value_or(0));
        return EventResult::Handled;
    }
    // Enter on a highlighted entry only accepts it and asks the provider again; the edit goes on
    // with no outcome.
    if (k == "Enter") {
        if (m_highlight)
            accept(*m_highlight);
        else
            m_outcome = AutocompleteOutcome { true, m_input.text() };
        return EventResult::Handled;
    }
    if (k == "Escape") {
        // Editing stays on; only close ends it.
        m_completions.clear();
        m_highlight.reset();
        m_outcome = AutocompleteOutcome { false, {} };
        return EventResult::Handled;
    }
    auto const result = m_input.handle_event(key, ctx);
    if (m_input.take_dirty())
        refresh();
    return result;
}

EventResult Autocomplete::handle_event(Event const& event, Context& ctx)
{
    m_theme = ctx.theme;
    if (!m_editing)
        return EventResult::Ignored;
    if (auto const* key = std::get_if<KeyEvent>(&event))
        return key->pressed && m_input.has_focus() ? handle_key(*key, ctx) : EventResult::Ignored;
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        if (auto row = row_at(move->position)) {
            set_highlight(row);
            return EventResult::Handled;
        }
    }
    // A press anywhere on the list, padding included, is returned as Handled rather than passed to
    // the field; only the primary button accepts a row.
    if (auto const* press = std::get_if<PointerButtonEvent>(&event); press && press->pressed) {
        if (auto row = row_at(press->position)) {
            if (press->button == PointerButton::Primary)
                accept(*row);
            return EventResult::Handled;
        }
        if (list_rect().contains(press->position))
            return EventResult::Handled;
    }
    if (auto const* wheel = std::get_if<ScrollEvent>(&event); wheel && list_rect().contains(wheel->position)) {
        auto const n = m_completions.size();
        if (n > visible_rows) {
            // Wheel deltas become rows: a pixel dy of 64 is two rows and moves the first row back
            // by two, clamped to 0 through n minus 8.
            double const rows = wheel->unit == ScrollUnit::Lines ? wheel->dy : wheel->dy / row_height;
            auto const first = double(m_first_row) - std::round(rows);
            m_first_row = std::size_t(std::clamp(first, 0.0, double(n - visible_rows)));
        }
        return EventResult::Handled;
    }
    auto const result = m_input.handle_event(event, ctx);
    if (m_input.take_dirty())
        refresh();
    return result;
}

void Autocomplete::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_theme = ctx.theme;
    m_input.apply_layout_external(bounds, ctx.look());
}

void Autocomplete::set_focus(bool focused)
{
    m_focused = focused;
    m_input.set_focus(focused && m_editing);
}

void Autocomplete::draw(cairo_t* cr, Context& ctx)
{
    if (m_editing)
        m_input.draw(cr, ctx);
}

void Autocomplete::draw_overlay(cairo_t* cr, Context& ctx)
{
    if (!list_visible())
        return;
    auto const& theme = ctx.look();
    auto const list = list_rect();
    panel_shadow(cr, list, theme.panel_radius, theme);
    panel_ground(cr, list, theme.panel_radius, theme);
    cairo_save(cr);
    // The clip keeps rows inside the panel when list_rect has cut the list's height to fit the
    // viewport.
    cairo_rectangle(cr, list.left, list.top + list_padding / 2, list.width(), list.height() - list_padding);
    cairo_clip(cr);
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.ellipsize = Ellipsize::Middle;
    auto const last = std::min(m_completions.size(), m_first_row + visible_rows);
    for (auto i = m_first_row; i < last; ++i) {
        auto const row = row_rect(i);
        auto const& c = m_completions[i];
        if (m_highlight == i)
            fill_rounded(cr, row.inset(list_padding, 1), 6, theme.selection);
        double text_left = row.left + 18;
        if (c.glyph) {
            auto const box = Rect::from_xywh(row.left + 16, std::round(row.center().y - 8), 16, 16);
            // Folders use the theme's folder colour, other glyphs the secondary text colour; the
            // text starts after the 16 px glyph and a 10 px gap.
            draw_glyph(cr, *c.glyph, box, *c.glyph == Glyph::Folder ? theme.folder : theme.text_secondary);
            text_left = box.right + 10;
        }
        TextRenderer::shared().draw_text(cr, c.label, { text_left, row.top, row.right - 18, row.bottom }, style);
    }
    cairo_restore(cr);
    panel_border(cr, list, theme.panel_radius, theme);
}

CursorShape Autocomplete::cursor_shape(Point point) const
{
    if (!m_editing)
        return CursorShape::Default;
    if (list_rect().contains(point))
        return CursorShape::Pointer;
    return m_input.cursor_shape(point);
}

AccessibilityNode Autocomplete::accessibility() const
{
    auto node = m_input.accessibility();
    // While not editing, the node shrinks to a plain group with no value or actions.
    if (!m_editing) {
        node.role = Role::Group;
        node.value.clear();
        node.actions.clear();
        return node;
    }
    if (list_visible()) {
        AccessibilityNode list;
        list.role = Role::List;
        list.id = m_input.id() + ".completions";
        list.bounds = list_rect();
        // Every completion is listed, not only the visible ones; only rows in the visible window
        // get bounds.
        for (std::size_t i = 0; i < m_completions.size(); ++i) {
            AccessibilityNode item;
            item.role = Role::ListItem;
            item.label = m_completions[i].label;
            item.value = m_completions[i].replacement;
            item.selected = m_highlight == i;
            item.position = uint32_t(i + 1);
            item.set_size = uint32_t(m_completions.size());
            if (i >= m_first_row && i < m_first_row + visible_rows)
                item.bounds = row_rect(i);
            item.actions = { "activate" };
            list.children.push_back(std::move(item));
        }
        node.children.push_back(std::move(list));
    }
    return node;
}

}
