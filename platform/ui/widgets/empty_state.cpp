/*
 * Lays out and paints a centred placeholder page. geometry works out the picture, title, detail
 * and action rectangles from the area's centre, and paint and apply_layout both use it, so the
 * drawn text and the placed button agree. The picture is a glyph or a spinner, not both, because
 * each builder clears the other and the last call wins. draw paints into the bounds stored by
 * apply_layout, so layout must come first. The reduced-motion flag is cached in both so that
 * needs_animation_frame, which gets no context, can read it.
 */
#include "platform/ui/widgets/empty_state.hpp"

#include "platform/ui/text_renderer.hpp"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The text column never grows wider than this, however wide the area is.
constexpr double max_text_width = 420;
constexpr double title_gap = 22;
constexpr double detail_gap = 6;
constexpr double action_gap = 20;

TextStyle title_style(Theme const& theme)
{
    auto s = TextStyle::themed(theme, theme.text_size_heading);
    s.weight = FontWeight::Bold;
    s.align = TextAlign::Center;
    s.vertical = VerticalAlign::Top;
    s.ellipsize = Ellipsize::End;
    s.max_lines = 2;
    return s;
}

TextStyle detail_style(Theme const& theme)
{
    auto s = TextStyle::themed(theme, theme.text_size_body);
    s.color = theme.text_secondary;
    s.align = TextAlign::Center;
    s.vertical = VerticalAlign::Top;
    // Middle ellipsis keeps both the start and the end of a long detail visible.
    s.ellipsize = Ellipsize::Middle;
    s.max_lines = 2;
    return s;
}

// A text that fits on one line is laid out as one line, which is also how it centres reliably.
TextStyle fitted(TextStyle style, std::string_view text, double width)
{
    // The single-line measure is taken without a width, so it gives the text's full natural width.
    // Only if that fits the column is the one-line style used; otherwise the two-line style is
    // returned unchanged.
    auto one = style;
    one.max_lines = 1;
    if (TextRenderer::shared().measure(text, one).width <= width)
        return one;
    return style;
}

}

// Both strings pass through sanitize_utf8 here and in the setters, so the renderer gets only what
// that function returns.
EmptyState::EmptyState(std::string title, std::string detail)
    : m_title(sanitize_utf8(title))
    , m_detail(sanitize_utf8(detail))
{
}

EmptyState& EmptyState::with_glyph(Glyph glyph, double size)
{
    m_glyph = glyph;
    m_spinner = false;
    m_picture_size = size;
    return *this;
}

EmptyState& EmptyState::with_spinner(double size)
{
    m_glyph.reset();
    m_spinner = true;
    m_picture_size = size;
    return *this;
}

EmptyState& EmptyState::with_action(std::unique_ptr<Button> button)
{
    m_action = std::move(button);
    return *this;
}

void EmptyState::set_title(std::string title) { m_title = sanitize_utf8(title); }
void EmptyState::set_detail(std::string detail) { m_detail = sanitize_utf8(detail); }

EmptyState::Geometry EmptyState::geometry(Rect area, Theme const& theme, Size action_size) const
{
    Geometry g;
    Point const c = area.center();
    // The column is the area less a content margin on each side, capped at max_text_width and
    // floored at zero. With an area 500 wide and a margin of 24 this gives min(452, 420) = 420.
    double const text_w = std::max(std::min(area.width() - 2 * theme.content_margin, max_text_width), 0.0);
    bool const has_picture = m_spinner || m_glyph;
    double const half = m_picture_size / 2;
    // The picture centre is rounded to a whole pixel, and the picture's edges are that centre plus
    // and minus half its size.
    double const picture_cy = std::round(c.y - picture_rise);
    if (has_picture)
        g.picture = { std::round(c.x - half), picture_cy - half, std::round(c.x - half) + m_picture_size, picture_cy + half };

    auto& tr = TextRenderer::shared();
    auto const ts = title_style(theme);
    auto const ds = detail_style(theme);
    // The title starts under the picture's slot, however small the picture is.
    double y = std::round(picture_cy + std::max(half, glyph_size / 2) + title_gap - (has_picture ? 0 : glyph_size));
    // Tracing the y above with a 56-pixel glyph gives picture_cy + 28 + 22. With no picture the
    // 56-pixel slot is taken back, giving picture_cy − 6, so the text moves up into the freed
    // space. An empty title takes no height, but the detail_gap after it is still added.
    double const title_h = m_title.empty() ? 0 : std::ceil(tr.measure(m_title, ts, text_w).height);
    g.title = { c.x - text_w / 2, y, c.x + text_w / 2, y + title_h };
    y += title_h + detail_gap;
    double const detail_h = m_detail.empty() ? 0 : std::ceil(tr.measure(m_detail, ds, text_w).height);
    g.detail = { c.x - text_w / 2, y, c.x + text_w / 2, y + detail_h };
    y += detail_h + action_gap;
    // The action is never wider than the text column and keeps its natural height. An empty action
    // size, as paint passes, yields a zero-sized action rectangle.
    double const aw = std::min(action_size.width, text_w);
    g.action = { std::round(c.x - aw / 2), y, std::round(c.x - aw / 2) + aw, y + action_size.height };
    return g;
}

void EmptyState::paint(cairo_t* cr, Rect area, Context& ctx) const
{
    // Degenerate areas draw nothing, and draw applies the same test before drawing the button.
    if (area.width() <= 1 || area.height() <= 1)
        return;
    Theme const& theme = ctx.look();
    // The action size does not move the picture, title or detail, so an empty size is enough for
    // painting.
    auto const g = geometry(area, theme, {});
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_clip(cr);
    // The spinner's phase comes from ctx.now. A glyph's stroke scales with the picture, 56 / 24 ×
    // 1.1 ≈ 2.57, and is never thinner than the theme's line width.
    if (m_spinner)
        Spinner::paint(cr, g.picture.center(), m_picture_size, Spinner::phase_at(ctx.now), theme.text_secondary, theme.reduced_motion);
    else if (m_glyph)
        draw_glyph(cr, *m_glyph, g.picture, theme.text_secondary.with_alpha(0.7), std::max(theme.line_width, m_picture_size / 24 * 1.1));
    auto& tr = TextRenderer::shared();
    tr.draw_text(cr, m_title, g.title, fitted(title_style(theme), m_title, g.title.width()));
    if (!m_detail.empty())
        tr.draw_text(cr, m_detail, g.detail, fitted(detail_style(theme), m_detail, g.detail.width()));
    cairo_restore(cr);
}

void EmptyState::build_layout(Context& ctx)
{
    if (m_action)
        m_action->build_layout(ctx);
}

void EmptyState::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_reduced_motion = ctx.look().reduced_motion;
    if (!m_action)
        return;
    Theme const& theme = ctx.look();
    // The button goes into the action slot that geometry derives from its natural size, the same
    // layout paint uses for the text.
    m_action->apply_layout(geometry(bounds, theme, m_action->natural_size(theme)).action, ctx);
}

void EmptyState::draw(cairo_t* cr, Context& ctx)
{
    m_reduced_motion = ctx.look().reduced_motion;
    paint(cr, m_bounds, ctx);
    if (m_action && m_bounds.width() > 1 && m_bounds.height() > 1)
        m_action->draw(cr, ctx);
}

EventResult EmptyState::handle_event(Event const& event, Context& ctx)
{
    // Every event goes to the action button when there is one; the page has nothing else that
    // reacts.
    return m_action ? m_action->handle_event(event, ctx) : EventResult::Ignored;
}

std::vector<Widget*> EmptyState::children()
{
    if (m_action)
        return { m_action.get() };
    return {};
}

CursorShape EmptyState::cursor_shape(Point point) const
{
    if (m_action && m_action->bounds().contains(point))
        return m_action->cursor_shape(point);
    return CursorShape::Default;
}

AccessibilityNode EmptyState::accessibility() const
{
    AccessibilityNode node;
    // A spinner page reports itself as a progress indicator, otherwise as a group.
    node.role = m_spinner ? Role::ProgressIndicator : Role::Group;
    node.label = m_title;
    node.description = m_detail;
    node.bounds = m_bounds;
    return node;
}

bool EmptyState::needs_animation_frame(TimePoint) const
{
    // Frames are requested only while a spinner turns in a non-degenerate area and motion is
    // allowed.
    return m_spinner && !m_reduced_motion && m_bounds.width() > 1 && m_bounds.height() > 1;
}

}
