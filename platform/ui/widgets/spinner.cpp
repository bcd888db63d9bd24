/*
 * Draws the busy indicator. draw derives the turn position from the frame time through phase_at,
 * so the spinner stores no animation state, and paint picks either the turning arc from
 * draw_spinner or a still ring of ticks when motion is reduced. The reduced-motion flag is read
 * again from the look in apply_layout and in draw, and needs_animation_frame uses it to stop
 * asking for frames when nothing moves.
 */
#include "platform/ui/widgets/spinner.hpp"

#include "platform/ui/painter.hpp"

#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

constexpr auto period = std::chrono::milliseconds(1000);
constexpr int ticks = 8;

// Eight spokes fading round the circle: reads as "working" without moving.
void paint_still(cairo_t* cr, Point center, double size, Color color)
{
    double const outer = size / 2;
    double const inner = outer * 0.48;
    // The stroke is a tenth of the size, but never thinner than 1.5 pixels.
    double const width = std::max(size * 0.1, 1.5);
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, width);
    for (int i = 0; i < ticks; ++i) {
        // The first tick points straight up; with y growing downward, the following ticks go
        // clockwise.
        double const angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / ticks;
        // The opacity falls linearly from full at tick 0 to a fifth at tick 7 (1 - 0.8 * 7/7 =
        // 0.2).
        double const alpha = color.a * (1.0 - 0.8 * i / double(ticks - 1));
        double const c = std::cos(angle), s = std::sin(angle);
        cairo_set_source_rgba(cr, color.r, color.g, color.b, alpha);
        cairo_move_to(cr, center.x + c * inner, center.y + s * inner);
        // The line stops half a stroke short of the outer radius, so its round cap stays within
        // `size`.
        cairo_line_to(cr, center.x + c * (outer - width / 2), center.y + s * (outer - width / 2));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

}

Spinner& Spinner::with_accessible_name(std::string name)
{
    m_accessible_name = std::move(name);
    return *this;
}

double Spinner::phase_at(TimePoint now)
{
    // Taken modulo the period from the clock's epoch: 2.25 s gives 250 ms, so the phase is 0.25.
    auto const in_turn = now.time_since_epoch() % period;
    return std::chrono::duration<double>(in_turn) / std::chrono::duration<double>(period);
}

void Spinner::paint(cairo_t* cr, Point center, double size, double phase, Color color, bool reduced_motion)
{
    // Written as a negation so that a NaN size is rejected along with zero and negative sizes.
    if (!(size > 0))
        return;
    if (reduced_motion)
        paint_still(cr, center, size, color);
    else
        draw_spinner(cr, center, size / 2, phase, color);
}

void Spinner::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_reduced_motion = ctx.look().reduced_motion;
}

void Spinner::draw(cairo_t* cr, Context& ctx)
{
    m_reduced_motion = ctx.look().reduced_motion;
    if (!m_active || m_bounds.is_empty())
        return;
    // The spinner shrinks to fit bounds smaller than its size.
    double const size = std::min({ m_size, m_bounds.width(), m_bounds.height() });
    paint(cr, m_bounds.center(), size, phase_at(ctx.now), ctx.look().text_secondary, m_reduced_motion);
}

AccessibilityNode Spinner::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::ProgressIndicator;
    node.label = m_accessible_name;
    node.bounds = m_bounds;
    return node;
}

bool Spinner::needs_animation_frame(TimePoint) const
{
    return m_active && !m_reduced_motion && !m_bounds.is_empty();
}

}
