/*
 * Derives the pill's opacity from a few stored instants and the time passed in. poke and set_hover
 * only move the fade-in start, the fade-in starting level and the end of the hold; alpha,
 * is_visible, is_fading and next_change compute everything else from these, so callers should pass
 * the same time they draw with. A fade-in rises linearly to 1, the hold lasts until its end unless
 * the pill is hovered, and then a cosine fade-out runs for fade_out. paint composites the pill as
 * one group, so that its shadow and text fade together.
 */
#include "platform/ui/widgets/status_bubble.hpp"

#include "platform/ui/painter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

double progress(TimePoint now, TimePoint start, Clock::duration length)
{
    if (now <= start)
        return 0;
    // Clamped to 0..1: 75 ms after the start of a 150 ms fade gives 0.5.
    return std::min(std::chrono::duration<double>(now - start) / std::chrono::duration<double>(length), 1.0);
}

// Room around the pill for its shadow.
constexpr double shadow_room_x = 12;
constexpr double shadow_room_y = 14;

}

void StatusBubble::poke(TimePoint now)
{
    // A hidden pill fades in afresh from transparent.
    if (!is_visible(now)) {
        m_fade_in_start = now;
        m_fade_in_from = 0;
    } else if (!m_hovered && now >= m_hold_until) {
        // Caught while fading out: come back from where it is.
        m_fade_in_from = alpha(now);
        m_fade_in_start = now;
    }
    m_shown = true;
    // Every change restarts the full hold from now, even while the pill is fading in.
    m_hold_until = now + hold;
}

void StatusBubble::set_hover(bool hovered, TimePoint now)
{
    if (hovered == m_hovered)
        return;
    if (hovered) {
        // A pill that is already hidden stays hidden under the pointer.
        if (!is_visible(now))
            return;
        // Hovering during the fade-out brings the pill back from its current opacity instead of
        // jumping to full.
        if (now >= m_hold_until) {
            m_fade_in_from = alpha(now);
            m_fade_in_start = now;
        }
        m_hovered = true;
        return;
    }
    m_hovered = false;
    // The hold restarts when the hover ends, but an existing later hold is never shortened.
    if (m_shown)
        m_hold_until = std::max(m_hold_until, now + hold);
}

void StatusBubble::hide()
{
    m_shown = false;
    // Clearing hover as well makes is_visible false at once, whatever the hold says.
    m_hovered = false;
}

double StatusBubble::fade_in_alpha(TimePoint now) const
{
    if (m_reduced_motion)
        return 1;
    double const t = progress(now, m_fade_in_start, fade_in);
    return m_fade_in_from + (1 - m_fade_in_from) * t;
}

double StatusBubble::alpha(TimePoint now) const
{
    if (!is_visible(now))
        return 0;
    if (m_reduced_motion)
        return 1;
    if (m_hovered || now < m_hold_until)
        return fade_in_alpha(now);
    double const t = progress(now, m_hold_until, fade_out);
    // Eases out slowly at first, so a glance at the end of the hold still catches the text.
    return fade_in_alpha(m_hold_until) * 0.5 * (1 + std::cos(std::numbers::pi * t));
}

bool StatusBubble::is_visible(TimePoint now) const
{
    if (!m_shown)
        return false;
    if (m_hovered)
        return true;
    // Visible through the hold plus the fade-out, or only through the hold when motion is reduced.
    return now < m_hold_until + (m_reduced_motion ? Clock::duration::zero() : Clock::duration(fade_out));
}

bool StatusBubble::needs_frame(TimePoint now) const { return is_visible(now) && !m_hovered; }

bool StatusBubble::is_fading(TimePoint now) const
{
    if (m_reduced_motion || !is_visible(now))
        return false;
    if (now < m_fade_in_start + fade_in)
        return true;
    return !m_hovered && now >= m_hold_until;
}

std::optional<TimePoint> StatusBubble::next_change(TimePoint now) const
{
    if (!is_visible(now) || m_hovered)
        return std::nullopt;
    if (now < m_hold_until)
        return m_hold_until;
    // During the fade-out the opacity changes continuously, so the next change is now.
    return now;
}

TextStyle StatusBubble::pill_style(Theme const& theme)
{
    auto style = TextStyle::themed(theme, theme.text_size_small);
    style.align = TextAlign::Center;
    style.ellipsize = Ellipsize::Middle;
    return style;
}

Rect StatusBubble::pill_rect(Rect content, std::string_view text, Theme const& theme)
{
    Size const size = pill_size(text, pill_style(theme));
    double const m = theme.content_margin;
    // The width is capped at the content width minus both margins, and is never below zero.
    double const width = std::min(size.width, std::max(content.width() - 2 * m, 0.0));
    return { content.right - m - width, content.bottom - m - size.height, content.right - m, content.bottom - m };
}

double StatusBubble::bottom_room(Theme const& theme)
{
    // A sample line "Ag" gives the text height, and 8 pixels of air are added above the pill.
    return theme.content_margin + pill_size("Ag", pill_style(theme)).height + 8;
}

void StatusBubble::paint(cairo_t* cr, Rect pill, std::string_view text, Theme const& theme, TimePoint now) const
{
    if (text.empty() || pill.is_empty())
        return;
    // Reduced motion from either the bubble or the theme makes the pill fully opaque or absent,
    // with no fade.
    double const a = m_reduced_motion || theme.reduced_motion ? (is_visible(now) ? 1.0 : 0.0) : alpha(now);
    if (a <= 0)
        return;
    // A negative inset grows the pill's rectangle by the shadow's room, and drawing is clipped to
    // that.
    Rect const room = pill.inset(-shadow_room_x, -shadow_room_y);
    cairo_save(cr);
    cairo_rectangle(cr, room.left, room.top, room.width(), room.height());
    cairo_clip(cr);
    // Drawn into a group and painted once with the alpha, so overlapping shadow and pill parts do
    // not show through each other.
    cairo_push_group(cr);
    draw_pill(cr, pill, text, pill_style(theme), theme);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
}

}
