/*
 * Scrolls one child vertically. apply_layout measures the child's wanted height, restores a stored
 * offset once, clamps the offset and lays the child out shifted up by it. Scrolling changes only
 * m_offset; the child is re-laid-out lazily by ensure_child_layout, which draw and handle_event
 * call whenever m_laid_out_offset lags behind. An overlay scrollbar appears on scroll or hover,
 * holds, then fades, and its hover and thumb drag are handled before the child sees the event.
 * Offsets are written to an OffsetStore under a key, using the given store or else the
 * process-wide default.
 */
#include "platform/ui/widgets/scrollable.hpp"

#include "platform/ui/painter.hpp"
#include "platform/ui/widgets/routing.hpp"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

// The fallback store for every Scrollable without its own; it is not owned here.
OffsetStore* g_default_store = nullptr;

using std::chrono::milliseconds;
// The bar stays fully visible this long after it was last revealed, then fades over
// scrollbar_fade.
constexpr auto scrollbar_hold = milliseconds(1000);
constexpr auto scrollbar_fade = milliseconds(300);
constexpr double bar_margin = 3;
constexpr double bar_width = 6;
constexpr double bar_width_hovered = 9;
// The smallest thumb length, so very long content still leaves a thumb that can be grabbed.
constexpr double min_thumb = 32;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}

Scrollable& Scrollable::with_child(std::unique_ptr<Widget> child)
{
    m_child = std::move(child);
    m_structure_dirty = true;
    return *this;
}

Scrollable& Scrollable::with_persisted_offset(std::string key, OffsetStore* store)
{
    m_key = std::move(key);
    m_store = store;
    // The stored value is loaded at the next apply_layout. Until then persist writes nothing, so
    // the initial offset cannot overwrite the saved one.
    m_loaded = false;
    return *this;
}

void Scrollable::set_default_offset_store(OffsetStore* store) { g_default_store = store; }

// Zero when the content fits. Content 1500 high in a view 600 high gives 900.
double Scrollable::max_offset() const { return std::max(m_content.height - m_bounds.height(), 0.0); }

void Scrollable::set_offset(double offset)
{
    // NaN or infinite requests are dropped entirely.
    if (!std::isfinite(offset))
        return;
    // An explicit offset cancels any pending restore, so the stored place does not come back at
    // the next layout.
    m_restore.reset();
    double const clamped = std::clamp(offset, 0.0, max_offset());
    // Only real changes are persisted.
    if (clamped == m_offset)
        return;
    m_offset = clamped;
    persist();
}

// In content coordinates, so y starts at the offset.
Rect Scrollable::viewport() const { return Rect::from_xywh(0, m_offset, m_bounds.width(), m_bounds.height()); }

void Scrollable::scroll_to_visible(Rect r)
{
    double const height = m_bounds.height();
    // A target above the view, or taller than it, gets its top aligned to the view's top. A target
    // below gets its bottom aligned to the view's bottom. With a 600-high view at offset 0, a
    // target spanning 700–760 moves the offset to 160.
    if (r.top < m_offset || r.height() > height)
        set_offset(r.top);
    else if (r.bottom > m_offset + height)
        set_offset(r.bottom - height);
}

Rect Scrollable::to_content(Rect laid_out) const
{
    // Uses the offset of the last layout, not the current one, because that is where the child's
    // rectangles were placed.
    return laid_out.translated(-m_bounds.left, -(m_bounds.top - m_laid_out_offset));
}

void Scrollable::persist()
{
    auto* store = m_store ? m_store : g_default_store;
    // Nothing is stored without a key, without any store, or before the first load.
    if (!m_key.empty() && store && m_loaded)
        store->store(m_key, m_offset);
}

void Scrollable::measure_content()
{
    double const width = m_bounds.width();
    m_content = { width, m_bounds.height() };
    // A child that does not implement ScrollContent is given exactly the view height and never
    // scrolls.
    if (auto const* content = dynamic_cast<ScrollContent const*>(m_child.get())) {
        Size const wanted = content->content_size(width);
        // Horizontal overflow is not scrolled; the child is clipped to the viewport's width.
        m_content = { width, std::isfinite(wanted.height) ? std::max(wanted.height, 0.0) : 0.0 };
    }
}

void Scrollable::layout_child(Context& ctx)
{
    m_laid_out_offset = m_offset;
    if (!m_child)
        return;
    // The child is never shorter than the view, so it fills the view even with little content.
    double const height = std::max(m_content.height, m_bounds.height());
    // Scrolling is done by moving the child's top up by the offset; the child keeps no offset of
    // its own.
    m_child->apply_layout(Rect::from_xywh(m_bounds.left, m_bounds.top - m_offset, m_bounds.width(), height), ctx);
    if (auto* content = dynamic_cast<ScrollContent*>(m_child.get()))
        content->set_visible_clip(m_bounds);
}

void Scrollable::ensure_child_layout(Context& ctx)
{
    if (m_laid_out_offset != m_offset)
        layout_child(ctx);
}

void Scrollable::sync(Context& ctx)
{
    if (m_child)
        m_child->sync(ctx);
}

void Scrollable::build_layout(Context& ctx)
{
    if (m_child)
        m_child->build_layout(ctx);
}

void Scrollable::apply_layout(Rect bounds, Context& ctx)
{
    m_bounds = bounds;
    m_reduced_motion = ctx.look().reduced_motion;
    measure_content();
    if (!m_loaded) {
        auto* store = m_store ? m_store : g_default_store;
        if (!m_key.empty() && store)
            if (auto stored = store->load(m_key); stored && std::isfinite(*stored) && *stored > 0)
                m_restore = *stored;
        m_loaded = true;
    }
    // If the stored offset does not fit yet, m_restore is kept and tried again at every layout
    // until the content has grown enough. A stored 900 against a max of 400 shows 400 for now.
    if (m_restore) {
        m_offset = *m_restore;
        if (*m_restore <= max_offset())
            m_restore.reset();
    }
    // A resize never writes the clamped value back, so a brief small window keeps the stored place.
    m_offset = std::clamp(m_offset, 0.0, max_offset());
    layout_child(ctx);
}

void Scrollable::draw(cairo_t* cr, Context& ctx)
{
    if (m_bounds.is_empty())
        return;
    // A scroll made since the last layout is applied before drawing.
    ensure_child_layout(ctx);
    if (m_child) {
        cairo_save(cr);
        cairo_rectangle(cr, m_bounds.left, m_bounds.top, m_bounds.width(), m_bounds.height());
        cairo_clip(cr);
        // The visible clip is set again before each draw, as the ScrollContent contract requires.
        if (auto* content = dynamic_cast<ScrollContent*>(m_child.get()))
            content->set_visible_clip(m_bounds);
        m_child->draw(cr, ctx);
        cairo_restore(cr);
    }
    // With reduced motion the bar does not fade: it is either fully shown or gone.
    double const alpha = m_reduced_motion ? (scrollbar_alpha(ctx.now) > 0 ? 1.0 : 0.0) : scrollbar_alpha(ctx.now);
    Rect const thumb = scrollbar_thumb();
    if (alpha > 0 && !thumb.is_empty()) {
        // Hovering or dragging makes the thumb both wider and more opaque.
        Color const c = ctx.look().text.with_alpha((m_pointer_on_bar || m_drag_grab ? 0.55 : 0.38) * alpha);
        fill_rounded(cr, thumb, thumb.width() / 2, c);
    }
}

void Scrollable::draw_overlay(cairo_t* cr, Context& ctx)
{
    if (m_child)
        m_child->draw_overlay(cr, ctx);
}

Rect Scrollable::scrollbar_track() const
{
    // There is no track when nothing scrolls or the view is under 38 pixels, which is too short
    // for both margins and a minimum thumb.
    if (max_offset() <= 0 || m_bounds.height() < 2 * bar_margin + min_thumb)
        return {};
    double const w = (m_pointer_on_bar || m_drag_grab) ? bar_width_hovered : bar_width;
    return { m_bounds.right - bar_margin - w, m_bounds.top + bar_margin, m_bounds.right - bar_margin, m_bounds.bottom - bar_margin };
}

Rect Scrollable::scrollbar_thumb() const
{
    Rect const track = scrollbar_track();
    if (track.is_empty())
        return {};
    // The thumb length is the visible fraction of the track. A 594 track, a 600 view and 1500 of
    // content give 237.6; small fractions stop at min_thumb.
    double const length = std::max(track.height() * m_bounds.height() / m_content.height, min_thumb);
    // The thumb's top moves along the free part of the track in proportion to the offset. An
    // offset of 450 out of 900 puts it halfway along 356.4 pixels.
    double const top = track.top + (track.height() - length) * (m_offset / max_offset());
    return { track.left, top, track.right, top + length };
}

double Scrollable::scrollbar_alpha(TimePoint now) const
{
    // Nothing shows until the bar has been revealed at least once.
    if (!m_has_shown_scrollbar || max_offset() <= 0)
        return 0;
    if (m_pointer_on_bar || m_drag_grab)
        return 1;
    auto const since = now - m_scrollbar_shown_at;
    if (since < scrollbar_hold)
        return 1;
    if (m_reduced_motion || since >= scrollbar_hold + scrollbar_fade)
        return 0;
    // The fade is linear: 150 ms into the 300 ms fade gives 0.5.
    return 1 - seconds(since - scrollbar_hold) / seconds(scrollbar_fade);
}

void Scrollable::reveal_scrollbar(TimePoint now)
{
    m_has_shown_scrollbar = true;
    m_scrollbar_shown_at = now;
}

EventResult Scrollable::handle_scrollbar(Event const& event, Context& ctx)
{
    if (auto const* move = std::get_if<PointerMoveEvent>(&event)) {
        bool const inside = m_bounds.contains(move->position);
        Rect const track = scrollbar_track();
        // The bar is easier to hit than it is wide.
        m_pointer_on_bar = inside && !track.is_empty() && move->position.x >= track.left - 6;
        // Entering the view reveals the bar once; further moves reveal it again only while the
        // pointer is on the bar.
        if (inside && !m_pointer_inside)
            reveal_scrollbar(ctx.now);
        m_pointer_inside = inside;
        if (m_pointer_on_bar)
            reveal_scrollbar(ctx.now);
        // While dragging, the thumb's top follows the pointer minus the grab offset, mapped
        // linearly from the free track onto 0…max_offset.
        if (m_drag_grab) {
            Rect const t = scrollbar_track();
            Rect const thumb = scrollbar_thumb();
            double const room = t.height() - thumb.height();
            if (room > 0)
                set_offset((move->position.y - *m_drag_grab - t.top) / room * max_offset());
            reveal_scrollbar(ctx.now);
            return EventResult::Handled;
        }
        return EventResult::Ignored;
    }
    if (auto const* button = std::get_if<PointerButtonEvent>(&event)) {
        if (button->button != PointerButton::Primary)
            return EventResult::Ignored;
        // A primary release ends a drag. It is consumed only if a drag was running, so other
        // releases reach the child.
        if (!button->pressed) {
            bool const was_dragging = m_drag_grab.has_value();
            m_drag_grab.reset();
            return was_dragging ? EventResult::Handled : EventResult::Ignored;
        }
        Rect const thumb = scrollbar_thumb();
        // Presses on an invisible or absent bar pass through to the child.
        if (!m_pointer_on_bar || thumb.is_empty() || scrollbar_alpha(ctx.now) <= 0)
            return EventResult::Ignored;
        // A press on the thumb starts a drag and remembers where in the thumb it was grabbed. A
        // press on the track pages 90 % of the view towards the press.
        if (button->position.y >= thumb.top && button->position.y < thumb.bottom)
            m_drag_grab = button->position.y - thumb.top;
        else
            scroll_by((button->position.y < thumb.top ? -1 : 1) * m_bounds.height() * 0.9);
        reveal_scrollbar(ctx.now);
        return EventResult::Handled;
    }
    return EventResult::Ignored;
}

EventResult Scrollable::handle_event(Event const& event, Context& ctx)
{
    m_reduced_motion = ctx.look().reduced_motion;
    // A pending offset change is applied first, so the child's bounds match the screen when it
    // hit-tests.
    ensure_child_layout(ctx);
    if (handle_scrollbar(event, ctx) == EventResult::Handled) {
        ensure_child_layout(ctx);
        return EventResult::Handled;
    }
    if (!m_child)
        return EventResult::Ignored;
    if (auto const* scroll = std::get_if<ScrollEvent>(&event)) {
        // Wheel events outside the view are left to others.
        if (!m_bounds.contains(scroll->position))
            return EventResult::Ignored;
        // Primary + wheel is the child's (zoom); it is never a scroll.
        if (has_primary(scroll->mods))
            return m_child->handle_event(event, ctx);
        // A positive delta is the wheel turned away from the user: the content moves back up.
        double const dy = -(scroll->unit == ScrollUnit::Lines ? scroll->dy * line_height : scroll->dy);
        // A wheel turn with any delta is consumed even at an end where the offset cannot move.
        double const before = m_offset;
        scroll_by(dy);
        if (dy != 0)
            reveal_scrollbar(ctx.now);
        ensure_child_layout(ctx);
        return m_offset != before || dy != 0 ? EventResult::Handled : EventResult::Ignored;
    }
    // Presses outside the view are kept from the child, whose laid-out bounds extend beyond what
    // is visible.
    if (auto const* button = std::get_if<PointerButtonEvent>(&event); button && button->pressed && !m_bounds.contains(button->position))
        return EventResult::Ignored;
    auto result = m_child->handle_event(event, ctx);
    if (result == EventResult::Ignored) {
        // Paging keys apply only when the child ignored the key and no modifier is held; Home and
        // End also need m_home_end_keys.
        if (auto const* key = std::get_if<KeyEvent>(&event); key && key->pressed && key->mods == ModNone) {
            // A page keeps one line of overlap and is at least one line long, even for very short
            // views.
            double const page = std::max(m_bounds.height() - line_height, line_height);
            double const before = m_offset;
            if (key->key == "PageDown")
                scroll_by(page);
            else if (key->key == "PageUp")
                scroll_by(-page);
            else if (key->key == "Home" && m_home_end_keys)
                set_offset(0);
            else if (key->key == "End" && m_home_end_keys)
                set_offset(max_offset());
            else
                return EventResult::Ignored;
            if (m_offset != before)
                reveal_scrollbar(ctx.now);
            result = EventResult::Handled;
        }
    }
    ensure_child_layout(ctx);
    return result;
}

std::vector<Widget*> Scrollable::children()
{
    if (m_child)
        return { m_child.get() };
    return {};
}

CursorShape Scrollable::cursor_shape(Point point) const
{
    if (!m_child || !m_bounds.contains(point) || m_pointer_on_bar)
        return CursorShape::Default;
    return m_child->cursor_shape(point);
}

AccessibilityNode Scrollable::accessibility() const
{
    AccessibilityNode node;
    node.role = Role::ScrollArea;
    node.bounds = m_bounds;
    // The reported value is the offset rounded to whole pixels.
    node.value = std::to_string(static_cast<long long>(std::lround(m_offset)));
    return node;
}

bool Scrollable::needs_animation_frame(TimePoint now) const
{
    if (m_child && m_child->needs_animation_frame(now))
        return true;
    if (m_reduced_motion || !m_has_shown_scrollbar)
        return false;
    auto const since = now - m_scrollbar_shown_at;
    // Frames are needed only during the fade; the hold period is covered by the wake deadline
    // below.
    return since >= scrollbar_hold && since < scrollbar_hold + scrollbar_fade;
}

std::optional<TimePoint> Scrollable::next_wake_deadline() const
{
    // This check uses the real clock rather than a frame time.
    std::optional<TimePoint> own;
    // Wake when the bar should start fading (or vanish, with reduced motion).
    if (m_has_shown_scrollbar && Clock::now() < m_scrollbar_shown_at + scrollbar_hold)
        own = m_scrollbar_shown_at + scrollbar_hold;
    if (!m_child)
        return own;
    Widget* list[] = { m_child.get() };
    return earliest_deadline(list, own);
}

bool Scrollable::take_structure_dirty()
{
    // The child is asked before the own flag is exchanged, so both flags are cleared.
    bool const child_dirty = m_child && m_child->take_structure_dirty();
    return std::exchange(m_structure_dirty, false) || child_dirty;
}

}
