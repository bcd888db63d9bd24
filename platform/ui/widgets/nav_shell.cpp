/*
 * Arranges a sidebar, a header and the content, and below the breakpoint width turns the sidebar
 * into a panel that slides over the content. apply_layout decides whether the shell is narrow and
 * computes the three rectangles. snap and unsnap flip m_snapped and start a timed slide, and
 * reveal turns the time since that flip into how far the panel has come in, which draw and
 * needs_animation_frame read. m_last_now is refreshed in sync, apply_layout, draw and handle_event
 * so that snap, which has no context, can stamp the slide's start. Changing which children exist
 * marks the structure dirty.
 */
#include "platform/ui/widgets/nav_shell.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/widgets/routing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::ui {

namespace {

// The duration of the overlaid sidebar's slide in or out.
constexpr auto slide = std::chrono::milliseconds(200);
// What stays of the content beside an overlaid sidebar on a very narrow window.
constexpr double overlay_gap = 48;

}

void NavShell::set_sidebar(std::unique_ptr<Widget> sidebar)
{
    m_sidebar = std::move(sidebar);
    m_structure_dirty = true;
}

void NavShell::set_content(std::unique_ptr<Widget> content)
{
    m_content = std::move(content);
    m_structure_dirty = true;
}

void NavShell::set_header(std::unique_ptr<Widget> header, double height)
{
    m_header = std::move(header);
    m_header_height = m_header ? height : 0;
    m_structure_dirty = true;
}

void NavShell::snap()
{
    if (m_snapped)
        return;
    m_snapped = true;
    m_snap_changed_at = m_last_now;
    // Only a narrow shell animates; a wide shell shows the docked sidebar anyway, so the change
    // takes effect at once.
    m_animating = m_narrow;
    m_structure_dirty = true;
}

void NavShell::unsnap()
{
    if (!m_snapped)
        return;
    m_snapped = false;
    m_snap_changed_at = m_last_now;
    m_animating = m_narrow;
    m_structure_dirty = true;
}

double NavShell::reveal(TimePoint now) const
{
    double const target = m_snapped ? 1.0 : 0.0;
    if (m_reduced_motion || !m_animating)
        return target;
    // t is the elapsed fraction of the slide, clamped to 0…1, then eased with a cubic ease-out.
    // Halfway through, t = 0.5 gives 1 − 0.125 = 0.875, so most of the movement happens early.
    // Unsnapping runs the same curve backwards.
    double t = std::chrono::duration<double>(now - m_snap_changed_at) / std::chrono::duration<double>(slide);
    t = std::clamp(t, 0.0, 1.0);
    double const eased = 1 - std::pow(1 - t, 3);
    return m_snapped ? eased : 1 - eased;
}

Rect NavShell::sidebar_rect() const
{
    // A folded-away sidebar reports an empty rectangle, even though m_sidebar_rect still holds its
    // overlay place.
    if (m_narrow && !m_snapped)
        return {};
    return m_sidebar_rect;
}

std::vector<Widget*> NavShell::visible_children() const
{
    // Routing treats later entries as on top, so a shown sidebar gets the first look at pointer
    // events, then the header, then the content.
    std::vector<Widget*> out;
    if (m_content)
        out.push_back(m_content.get());
    if (m_header)
        out.push_back(m_header.get());
    if (m_sidebar && !(m_narrow && !m_snapped))
        out.push_back(m_sidebar.get());
    return out;
}

std::vector<Widget*> NavShell::children() { return visible_children(); }

void NavShell::sync(Context& ctx)
{
    m_last_now = ctx.now;
    // All three children are synced, a folded-away sidebar included.
    for (auto* child : { m_sidebar.get(), m_header.get(), m_content.get() })
        if (child)
            child->sync(ctx);
}

void NavShell::build_layout(Context& ctx)
{
    for (auto* child : { m_sidebar.get(), m_header.get(), m_content.get() })
        if (child)
            child->build_layout(ctx);
}

void NavShell::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_last_now = ctx.now;
    m_reduced_motion = ctx.look().reduced_motion;
    bool const narrow = bounds.width() < breakpoint;
    if (narrow != m_narrow) {
        m_narrow = narrow;
        // Widening docks the sidebar; it does not come back overlaid on the next narrowing. A snap
        // made before the first narrow layout (a screenshot scene) still shows.
        if (!narrow)
            m_snapped = false;
        // A width change cancels any running slide, so the new state shows at once. A sidebar
        // snapped before its first narrow layout therefore appears fully in.
        m_animating = false;
        m_structure_dirty = true;
    }
    // The docked width is 0 while narrow, so the header and content start at the left edge. When
    // wide, it is the sidebar width capped by the bounds.
    double const docked = m_narrow ? 0 : std::min(sidebar_width, bounds.width());
    // The overlay width leaves overlay_gap of content beside it. A window 250 wide gives min(220,
    // 202) = 202, and one 40 wide gives 0.
    double const overlay_w = std::max(std::min(sidebar_width, bounds.width() - overlay_gap), 0.0);
    m_sidebar_rect = { bounds.left, bounds.top, bounds.left + (m_narrow ? overlay_w : docked), bounds.bottom };
    double const x = bounds.left + docked;
    // The header height is cut to the bounds, so a very short window gives the content zero height
    // rather than a negative one.
    m_header_rect = { x, bounds.top, bounds.right, std::min(bounds.top + m_header_height, bounds.bottom) };
    m_content_rect = { x, m_header_rect.bottom, bounds.right, bounds.bottom };
    // The sidebar is laid out even while folded away, at its overlay rectangle.
    if (m_sidebar)
        m_sidebar->apply_layout(m_sidebar_rect, ctx);
    if (m_header)
        m_header->apply_layout(m_header_rect, ctx);
    if (m_content)
        m_content->apply_layout(m_content_rect, ctx);
}

void NavShell::draw(cairo_t* cr, Context& ctx)
{
    m_last_now = ctx.now;
    m_reduced_motion = ctx.look().reduced_motion;
    Theme const& theme = ctx.look();
    // Painting runs content, then header, then sidebar and scrim, so the overlaid panel covers
    // everything else.
    fill_rect(cr, m_content_rect, theme.content_background);
    if (m_content)
        m_content->draw(cr, ctx);
    if (m_header) {
        fill_rect(cr, m_header_rect, theme.toolbar_background);
        m_header->draw(cr, ctx);
        separator(cr, { m_header_rect.left, m_header_rect.bottom - 1 }, m_header_rect.width(), Orientation::Horizontal, theme.separator);
    }
    if (!m_narrow) {
        fill_rect(cr, m_sidebar_rect, theme.sidebar_background);
        if (m_sidebar)
            m_sidebar->draw(cr, ctx);
        separator(cr, { m_sidebar_rect.right - 1, m_sidebar_rect.top }, m_sidebar_rect.height(), Orientation::Vertical, theme.separator);
        return;
    }
    // A narrow shell draws the sidebar only while it is at least partly revealed.
    double const shown = reveal(ctx.now);
    if (shown <= 0)
        return;
    // The scrim fades with the reveal: its alpha is the theme's alpha scaled by the shown
    // fraction.
    fill_rect(cr, m_bounds, theme.scrim.with_alpha(theme.scrim.a * shown));
    cairo_save(cr);
    // Shifting left by the hidden fraction of the width slides the panel in from the edge. At
    // shown = 0.875, a panel 202 wide is drawn about 25 pixels left of its resting place.
    cairo_translate(cr, -m_sidebar_rect.width() * (1 - shown), 0);
    panel_shadow(cr, m_sidebar_rect, 0, theme);
    fill_rect(cr, m_sidebar_rect, theme.sidebar_background);
    cairo_rectangle(cr, m_sidebar_rect.left, m_sidebar_rect.top, m_sidebar_rect.width(), m_sidebar_rect.height());
    // The clip is set after the shadow, so the shadow shows outside the panel while the sidebar's
    // own drawing stays inside it.
    cairo_clip(cr);
    if (m_sidebar)
        m_sidebar->draw(cr, ctx);
    cairo_restore(cr);
}

void NavShell::draw_overlay(cairo_t* cr, Context& ctx)
{
    for (auto* child : visible_children())
        child->draw_overlay(cr, ctx);
}

EventResult NavShell::handle_event(Event const& event, Context& ctx)
{
    m_last_now = ctx.now;
    if (!sidebar_overlaid()) {
        auto list = visible_children();
        return route_event(list, event, ctx);
    }
    // Over the content, the sidebar takes every event; a press beside it or Escape folds it away.
    if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && key->key == "Escape") {
        if (m_sidebar && m_sidebar->handle_event(event, ctx) == EventResult::Handled)
            return EventResult::Handled;
        unsnap();
        return EventResult::Handled;
    }
    // A press outside the panel folds it and is consumed, so the content under the scrim never
    // receives it.
    if (auto const* press = std::get_if<PointerButtonEvent>(&event); press && press->pressed && !m_sidebar_rect.contains(press->position)) {
        unsnap();
        return EventResult::Handled;
    }
    // Other positioned events outside the panel, such as wheel scrolls, are swallowed. Moves and
    // releases still reach the sidebar so its hover and pressed states settle.
    if (auto const* p = event_position(event); p && !m_sidebar_rect.contains(*p) && !std::holds_alternative<PointerMoveEvent>(event)
        && !std::holds_alternative<PointerButtonEvent>(event))
        return EventResult::Handled;
    // While the panel is over the content, the event counts as handled whatever the sidebar
    // returns.
    if (m_sidebar)
        m_sidebar->handle_event(event, ctx);
    return EventResult::Handled;
}

CursorShape NavShell::cursor_shape(Point point) const
{
    // While overlaid, only the sidebar decides the cursor, and only inside its rectangle.
    if (sidebar_overlaid())
        return m_sidebar && m_sidebar_rect.contains(point) ? m_sidebar->cursor_shape(point) : CursorShape::Default;
    auto list = visible_children();
    return cursor_shape_at(list, point);
}

AccessibilityNode NavShell::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::Group;
    node.bounds = m_bounds;
    return node;
}

bool NavShell::needs_animation_frame(TimePoint now) const
{
    // The shell's own slide requests frames only for the slide's duration after it starts.
    if (m_animating && !m_reduced_motion && now < m_snap_changed_at + slide)
        return true;
    auto list = visible_children();
    return any_needs_animation_frame(list, now);
}

std::optional<TimePoint> NavShell::next_wake_deadline() const
{
    auto list = visible_children();
    return earliest_deadline(list);
}

bool NavShell::take_structure_dirty()
{
    // Every child is asked, a folded-away sidebar included, so each child's flag is cleared.
    std::vector<Widget*> all;
    for (auto* child : { m_sidebar.get(), m_header.get(), m_content.get() })
        if (child)
            all.push_back(child);
    bool const children_dirty = take_children_structure_dirty(all);
    // The children have already been asked by this point, so the shell's own flag is cleared
    // whatever they answered.
    return std::exchange(m_structure_dirty, false) || children_dirty;
}

}
