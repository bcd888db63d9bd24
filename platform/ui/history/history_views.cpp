/*
 * Draws the history mode's timeline and its line pane. TimelineList keeps a pointer to the
 * session's rows and draws each row as a point on a vertical thread, plus an optional trailing row
 * that loads more. It finds rows under the pointer with the same geometry it draws with, and sends
 * clicks to the select or more callback. LinePane draws preview or diff lines in a monospace face,
 * with optional added or removed marks. Both draw only the lines inside the clip and report
 * accessibility nodes.
 */
#include "platform/ui/history/history_views.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <cmath>

namespace platform::ui::history {

TimelineList::TimelineList(std::function<void(std::size_t)> on_select, std::function<void()> on_more)
    : m_on_select(std::move(on_select))
    , m_on_more(std::move(on_more))
{
}

// The rows vector is kept by pointer, not copied, so it must stay alive while the list draws or
// handles events.
void TimelineList::set_rows(std::vector<TimelineRow> const* rows, std::optional<std::size_t> selected, bool has_more,
    std::string more_label, std::string current_label, std::string a11y_label)
{
    m_rows = rows;
    m_selected = selected;
    m_has_more = has_more;
    m_more_label = std::move(more_label);
    m_current_label = std::move(current_label);
    m_a11y_label = std::move(a11y_label);
}

Size TimelineList::content_size(double viewport_width) const
{
    auto const rows = row_count() + (m_has_more ? 1 : 0);
    // The extra 8 is the 4-pixel margin above the first row and below the last.
    return { viewport_width, static_cast<double>(rows) * row_height + 8 };
}

Rect TimelineList::row_rect(std::size_t index) const
{
    double const top = m_bounds.top + 4 + static_cast<double>(index) * row_height;
    return { m_bounds.left, top, m_bounds.right, top + row_height };
}

std::pair<std::size_t, std::size_t> TimelineList::visible_range() const
{
    auto const total = row_count() + (m_has_more ? 1 : 0);
    // An empty clip means the whole list is visible.
    Rect const clip = m_clip.is_empty() ? m_bounds : m_clip;
    auto index = [&](double y) {
        // Converts a y position to a row index, clamped between 0 and total.
        double const rows = std::floor((y - m_bounds.top - 4) / row_height);
        return static_cast<std::size_t>(std::clamp(rows, 0.0, static_cast<double>(total)));
    };
    // The end is exclusive. The +1 includes a partly visible bottom row, capped at total.
    return { index(clip.top), std::min(total, index(clip.bottom) + 1) };
}

std::optional<std::size_t> TimelineList::row_at(Point point) const
{
    // A point outside the visible clip hits no row, even when it lies inside the bounds.
    if (!m_bounds.contains(point) || (!m_clip.is_empty() && !m_clip.contains(point)))
        return std::nullopt;
    auto const [first, last] = visible_range();
    for (auto i = first; i < last; ++i)
        if (row_rect(i).contains(point))
            return i;
    return std::nullopt;
}

void TimelineList::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    auto const [first, last] = visible_range();
    for (auto i = first; i < last; ++i)
        draw_row(cr, i, theme);
}

void TimelineList::draw_row(cairo_t* cr, std::size_t index, Theme const& theme)
{
    auto& text = TextRenderer::shared();
    Rect const row = row_rect(index);
    Rect const ground = row.inset(8, 2);
    // An index past the real rows is the load-more row.
    if (index >= row_count()) {
        auto style = TextStyle::themed(theme, theme.text_size_body);
        style.color = theme.accent;
        style.align = TextAlign::Center;
        if (m_hovered == index)
            fill_rounded(cr, ground, 6, theme.hover);
        text.draw_text(cr, m_more_label, ground, style);
        return;
    }
    auto const& r = (*m_rows)[index];
    bool const selected = m_selected == index;
    if (selected)
        fill_rounded(cr, ground, 6, theme.selection);
    else if (m_hovered == index)
        fill_rounded(cr, ground, 6, theme.hover);
    // The thread of the timeline: a line through every row and a dot for the version.
    double const x = ground.left + 16;
    // The dot sits 21 pixels below the row's top, level with the title line.
    double const cy = row.top + 21;
    bool const last_row = index + 1 == row_count() && !m_has_more;
    // The line starts at the dot on the first row and stops at the dot on the last row when no
    // load-more row follows.
    fill_rect(cr, { x - 0.75, index == 0 ? cy : row.top, x + 0.75, last_row ? cy : row.bottom }, theme.separator);
    cairo_new_path(cr);
    // The current version gets a larger dot.
    cairo_arc(cr, x, cy, r.current ? 5.5 : 4.5, 0, 2 * M_PI);
    auto const dot = r.current ? theme.accent : (selected ? theme.accent.with_alpha(0.7) : theme.border);
    cairo_set_source_rgba(cr, dot.r, dot.g, dot.b, dot.a);
    cairo_fill(cr);

    double const left = x + 16;
    auto title = TextStyle::themed(theme, theme.text_size_body);
    title.weight = FontWeight::Semibold;
    auto detail = TextStyle::themed(theme, theme.text_size_small);
    detail.color = theme.text_secondary;
    auto time = detail;
    time.align = TextAlign::End;
    // The time takes at most half the row, so the title keeps room.
    double const time_width = std::min(text.measure(r.time, time).width, ground.width() / 2);
    Rect const time_box { ground.right - 10 - time_width, row.top + 10, ground.right - 10, row.top + 30 };
    text.draw_text(cr, r.time, time_box, time);
    double title_right = time_box.left - 8;
    // The action label is clipped to the space left of the time.
    double const action_width = std::min(text.measure(r.action, title).width, title_right - left);
    text.draw_text(cr, r.action, { left, row.top + 10, left + action_width, row.top + 30 }, title);
    if (r.current && !m_current_label.empty()) {
        auto tag = TextStyle::themed(theme, theme.text_size_small);
        tag.color = theme.accent;
        tag.weight = FontWeight::Semibold;
        double const w = text.measure(m_current_label, tag).width + 12;
        Rect const pill { left + action_width + 8, row.top + 11, left + action_width + 8 + w, row.top + 29 };
        // The current tag is drawn only when it fits before the time.
        if (pill.right < title_right) {
            fill_rounded(cr, pill, 9, theme.accent.with_alpha(0.12));
            tag.align = TextAlign::Center;
            text.draw_text(cr, m_current_label, pill, tag);
        }
    }
    // Without a display name the person is known by the device alone.
    auto const who = r.person == r.device ? r.device : r.person + "  ·  " + r.device;
    text.draw_text(cr, who, { left, row.top + 31, ground.right - 10, row.top + 49 }, detail);
}

EventResult TimelineList::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        auto hovered = row_at(move->position);
        if (hovered != m_hovered)
            m_hovered = hovered;
        // Hover only updates state and leaves the event unhandled.
        return EventResult::Ignored;
    }
    auto const* button = std::get_if<PointerButtonEvent>(&event);
    // Only primary-button presses act.
    if (!button || !button->pressed || button->button != PointerButton::Primary)
        return EventResult::Ignored;
    auto const index = row_at(button->position);
    if (!index)
        return EventResult::Ignored;
    // A click on the load-more row calls on_more; any other row passes its index to on_select.
    if (*index >= row_count()) {
        if (m_on_more)
            m_on_more();
    } else if (m_on_select) {
        m_on_select(*index);
    }
    return EventResult::Handled;
}

CursorShape TimelineList::cursor_shape(Point point) const
{
    return row_at(point) ? CursorShape::Pointer : CursorShape::Default;
}

AccessibilityNode TimelineList::accessibility() const
{
    // Every real row is listed, not only the visible ones. Positions are 1-based, and the
    // load-more row is left out.
    AccessibilityNode node;
    node.role = Role::List;
    node.id = "zarn.history.timeline";
    node.label = m_a11y_label;
    node.bounds = m_clip.is_empty() ? m_bounds : m_clip;
    auto const count = row_count();
    for (std::size_t i = 0; i < count; ++i) {
        auto const& r = (*m_rows)[i];
        AccessibilityNode item;
        item.role = Role::ListItem;
        item.id = "zarn.history.version:" + r.id;
        item.label = r.action;
        item.description = r.person + " · " + r.device + " · " + r.time;
        item.bounds = row_rect(i);
        item.selected = m_selected == i;
        item.position = static_cast<uint32_t>(i + 1);
        item.set_size = static_cast<uint32_t>(count);
        item.actions = { "select" };
        node.children.push_back(std::move(item));
    }
    return node;
}

void LinePane::set_lines(std::vector<DiffLine> lines, bool marked)
{
    // marked turns on the diff colours and marks. When it is off, the lines are drawn plainly.
    m_lines = std::move(lines);
    m_marked = marked;
}

Size LinePane::content_size(double viewport_width) const
{
    return { viewport_width, static_cast<double>(m_lines.size()) * line_height + 2 * padding };
}

void LinePane::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    auto& text = TextRenderer::shared();
    auto style = TextStyle::themed(theme, theme.text_size_body);
    style.family = "DejaVu Sans Mono";
    style.size = theme.scaled(theme.text_size_body - 1);
    Rect const clip = m_clip.is_empty() ? m_bounds : m_clip;
    double const top = m_bounds.top + padding;
    // When the clip lies past the last line, first exceeds last and nothing is drawn.
    auto first = static_cast<std::size_t>(std::max(0.0, std::floor((clip.top - top) / line_height)));
    // ceil includes a partly visible bottom line. The count is capped at the number of lines.
    auto last = static_cast<std::size_t>(std::max(0.0, std::ceil((clip.bottom - top) / line_height)));
    last = std::min(last, m_lines.size());
    // The mark column is reserved only in marked mode, so plain text starts at the padding.
    double const mark_width = m_marked ? 22 : 0;
    for (auto i = first; i < last; ++i) {
        auto const& line = m_lines[i];
        Rect const row { m_bounds.left, top + static_cast<double>(i) * line_height, m_bounds.right,
            top + static_cast<double>(i + 1) * line_height };
        auto s = style;
        std::string_view mark;
        if (m_marked && line.kind == DiffLine::Kind::Removed) {
            fill_rect(cr, row, theme.error.with_alpha(0.10));
            s.color = theme.error;
            mark = "−";
        } else if (m_marked && line.kind == DiffLine::Kind::Added) {
            fill_rect(cr, row, theme.success.with_alpha(0.12));
            s.color = theme.success;
            mark = "+";
        }
        if (!mark.empty())
            text.draw_text(cr, mark, { row.left + padding, row.top, row.left + padding + mark_width, row.bottom }, s);
        // Unchanged lines use the normal text colour; marked removed or added lines keep their
        // error or success colour.
        if (line.kind == DiffLine::Kind::Same)
            s.color = theme.text;
        text.draw_text(cr, line.text, { row.left + padding + mark_width, row.top, row.right - padding, row.bottom }, s);
    }
}

AccessibilityNode LinePane::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Label;
    node.id = "zarn.history.preview-body";
    node.bounds = m_clip.is_empty() ? m_bounds : m_clip;
    std::string value;
    for (auto const& line : m_lines) {
        if (!value.empty())
            value.push_back('\n');
        // Uses the ASCII "+ " and "- " prefixes for changed lines.
        if (m_marked && line.kind != DiffLine::Kind::Same)
            value += line.kind == DiffLine::Kind::Added ? "+ " : "- ";
        value += line.text;
    }
    node.value = std::move(value);
    return node;
}

}
