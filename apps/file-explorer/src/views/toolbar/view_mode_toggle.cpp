/*
 * Draws and drives the two-segment list/grid switch. It measures each segment from its translated
 * label and splits its bounds in proportion to those widths. A click, Enter or space becomes a
 * "list" or "grid" Run command pushed on the shared queue. apply_layout must run before
 * segment_rect, drawing or hit testing, since they all read the split it stores. Hover, the
 * pressed segment and keyboard focus are kept in separate members, so a press dragged off its
 * segment does not select.
 */
#include "views/toolbar/view_mode_toggle.hpp"

#include "i18n/i18n.hpp"
#include "platform/ui/glyphs.hpp"
#include "platform/ui/painter.hpp"
#include "platform/ui/text_renderer.hpp"

#include <algorithm>
#include <cmath>

namespace file_explorer::views {

using namespace platform::ui;

namespace {

constexpr std::array<char const*, 2> labels { "files-view-list", "files-view-grid" };
constexpr std::array<Glyph, 2> glyphs { Glyph::ListView, Glyph::GridView };
constexpr double padding = 10;
constexpr double glyph_size = 16;
constexpr double glyph_gap = 6;

// Width is padding, glyph, gap, label and padding, rounded up; a 30-pixel label gives ceil(10 + 16
// + 6 + 30 + 10) = 72.
double segment_width(std::string_view label, Theme const& theme)
{
    auto style = TextStyle::themed(theme, theme.text_size_body);
    return std::ceil(padding + glyph_size + glyph_gap + TextRenderer::shared().measure(label, style).width + padding);
}

}

ViewModeToggle::ViewModeToggle(command::CommandQueue& commands)
    : m_commands(commands)
{
}

bool ViewModeToggle::select(std::size_t index)
{
    // Any index above 1 is refused. The command is pushed even when that segment is already
    // selected, so callers that only want a change must check first.
    if (index > 1)
        return false;
    m_grid = index == 1;
    m_commands.push(command::Run { m_grid ? "grid" : "list" });
    return true;
}

double ViewModeToggle::natural_width(Theme const& theme) const
{
    // The added 4 is the 2-pixel inset on each side that segment_rect takes off.
    return segment_width(i18n::tr(labels[0]), theme) + segment_width(i18n::tr(labels[1]), theme) + 4;
}

Rect ViewModeToggle::segment_rect(std::size_t index) const
{
    Rect const inner = m_bounds.inset(2);
    return index == 0 ? Rect { inner.left, inner.top, m_split, inner.bottom } : Rect { m_split, inner.top, inner.right, inner.bottom };
}

void ViewModeToggle::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    double const first = segment_width(i18n::tr(labels[0]), ctx.look());
    double const second = segment_width(i18n::tr(labels[1]), ctx.look());
    Rect const inner = bounds.inset(2);
    // Splits in proportion to the two natural widths. For example, bounds from 0 to 150 give an
    // inner span of 2 to 148, and widths 72 and 80 put the split at round(2 + 146 × 72 / 152) =
    // 71. The max keeps a zero sum from dividing by zero.
    m_split = std::round(inner.left + inner.width() * first / std::max(1.0, first + second));
}

std::optional<std::size_t> ViewModeToggle::segment_at(Point point) const
{
    for (std::size_t i = 0; i < 2; ++i)
        if (segment_rect(i).contains(point))
            return i;
    return std::nullopt;
}

void ViewModeToggle::draw(cairo_t* cr, Context& ctx)
{
    auto const& theme = ctx.look();
    double const radius = 7;
    fill_rounded(cr, m_bounds, radius, theme.pressed.with_alpha(0.07));
    auto& text = TextRenderer::shared();
    for (std::size_t i = 0; i < 2; ++i) {
        Rect const r = segment_rect(i);
        // Segment 1 is selected in grid mode and segment 0 otherwise; the hover tint is drawn only
        // on the unselected one.
        bool const selected = (i == 1) == m_grid;
        if (selected) {
            // A faint copy half a pixel lower under the raised fill gives the selected segment its
            // shadow.
            fill_rounded(cr, r.translated(0, 0.5), radius - 2, theme.shadow.with_alpha(0.10));
            fill_rounded(cr, r, radius - 2, theme.surface_raised);
        } else if (m_hover == i) {
            fill_rounded(cr, r, radius - 2, theme.hover);
        }
        if (m_focused && m_key_focus == i)
            focus_ring(cr, r, radius - 2, theme, 1.5);
        auto style = TextStyle::themed(theme, theme.text_size_body);
        style.color = selected ? theme.text : theme.text_secondary;
        auto const label = i18n::tr(labels[i]);
        double const w = text.measure(label, style).width;
        double const content = glyph_size + glyph_gap + w;
        // Glyph and label are centred together as one block, and x is rounded to a whole pixel.
        double const x = std::round(r.center().x - content / 2);
        draw_glyph(cr, glyphs[i], Rect::from_xywh(x, std::round(r.center().y - glyph_size / 2), glyph_size, glyph_size),
            style.color, 1.5);
        text.draw_text(cr, label, { x + glyph_size + glyph_gap, r.top, r.right, r.bottom }, style);
    }
}

EventResult ViewModeToggle::handle_event(Event const& event, Context&)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        m_hover = segment_at(move->position);
        return EventResult::Ignored;
    }
    if (auto const* button = std::get_if<PointerButtonEvent>(&event); button && button->button == PointerButton::Primary) {
        if (button->pressed) {
            m_pressed = segment_at(button->position);
            return m_pressed ? EventResult::Handled : EventResult::Ignored;
        }
        // The press is cleared on every primary release. A click counts only when the release is
        // over the segment the press started on, and select runs only if that changes the mode.
        auto const pressed = std::exchange(m_pressed, std::nullopt);
        if (pressed && segment_at(button->position) == pressed) {
            if ((*pressed == 1) != m_grid)
                select(*pressed);
            return EventResult::Handled;
        }
        return EventResult::Ignored;
    }
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && m_focused) {
        // Arrows only move keyboard focus between segments; the mode changes on Enter or space.
        if (key->key == "ArrowLeft" || key->key == "ArrowRight") {
            m_key_focus = key->key == "ArrowLeft" ? 0 : 1;
            return EventResult::Handled;
        }
        if (key->key == "Enter" || key->key == " ") {
            select(m_key_focus);
            return EventResult::Handled;
        }
    }
    return EventResult::Ignored;
}

CursorShape ViewModeToggle::cursor_shape(Point point) const
{
    return segment_at(point) ? CursorShape::Pointer : CursorShape::Default;
}

AccessibilityNode ViewModeToggle::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Group;
    node.id = control_id;
    node.bounds = m_bounds;
    // The group's value is the current mode's label. Each child gets the id files.view-mode.0 or
    // .1 and a 1-based position out of 2.
    node.value = i18n::tr(labels[m_grid ? 1 : 0]);
    node.focused = m_focused;
    node.actions = { "select" };
    for (std::size_t i = 0; i < 2; ++i) {
        AccessibilityNode seg;
        seg.role = Role::Button;
        seg.id = std::string(control_id) + "." + std::to_string(i);
        seg.label = i18n::tr(labels[i]);
        seg.bounds = segment_rect(i);
        seg.selected = (i == 1) == m_grid;
        seg.position = static_cast<uint32_t>(i + 1);
        seg.set_size = 2;
        seg.actions = { "press" };
        node.children.push_back(std::move(seg));
    }
    return node;
}

}
