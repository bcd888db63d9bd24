/*
 * Lets a container forward events and frame queries to a list of children. Null entries are
 * skipped, and later entries count as drawn on top. route_event sorts each event into one of three
 * paths: broadcast to all, sent to the topmost child under the pointer, or offered to the focused
 * subtree first.
 */
#include "platform/ui/widgets/routing.hpp"

#include <algorithm>

namespace platform::ui {

bool subtree_has_focus(Widget& widget)
{
    if (widget.has_focus())
        return true;
    // The search goes depth-first and stops at the first focused widget it finds.
    return std::ranges::any_of(widget.children(), [](Widget* child) { return child && subtree_has_focus(*child); });
}

EventResult route_event(std::span<Widget* const> children, Event const& event, Context& ctx)
{
    auto result = EventResult::Ignored;
    auto const* position = event_position(event);
    // Releases are broadcast along with moves, so a child that took a press still gets the release
    // after the pointer has left its bounds.
    bool const broadcast = std::holds_alternative<PointerMoveEvent>(event) || std::holds_alternative<FocusEvent>(event)
        || (std::holds_alternative<PointerButtonEvent>(event) && !std::get<PointerButtonEvent>(event).pressed);
    if (broadcast) {
        for (auto* child : children)
            if (child && child->handle_event(event, ctx) == EventResult::Handled)
                result = EventResult::Handled;
        return result;
    }
    if (position) {
        // Later children are drawn above earlier ones, so they get the first look.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it && (*it)->bounds().contains(*position))
                return (*it)->handle_event(event, ctx);
        // A positioned event outside every child is ignored rather than sent to the focused child.
        return EventResult::Ignored;
    }
    // Focused subtrees are tried first, then the rest in order, so the focused widget sees a key
    // before any sibling can claim it.
    for (auto* child : children)
        if (child && subtree_has_focus(*child) && child->handle_event(event, ctx) == EventResult::Handled)
            return EventResult::Handled;
    for (auto* child : children)
        if (child && !subtree_has_focus(*child) && child->handle_event(event, ctx) == EventResult::Handled)
            return EventResult::Handled;
    return EventResult::Ignored;
}

std::optional<TimePoint> earliest_deadline(std::span<Widget* const> children, std::optional<TimePoint> own)
{
    for (auto* child : children) {
        if (!child)
            continue;
        // A child's deadline replaces own only when own is empty or the child's deadline is
        // earlier.
        if (auto d = child->next_wake_deadline(); d && (!own || *d < *own))
            own = d;
    }
    return own;
}

bool any_needs_animation_frame(std::span<Widget* const> children, TimePoint now)
{
    return std::ranges::any_of(children, [now](Widget* child) { return child && child->needs_animation_frame(now); });
}

bool take_children_structure_dirty(std::span<Widget* const> children)
{
    bool dirty = false;
    for (auto* child : children)
        if (child && child->take_structure_dirty())
            dirty = true;
    return dirty;
}

CursorShape cursor_shape_at(std::span<Widget* const> children, Point point)
{
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (*it && (*it)->bounds().contains(point))
            return (*it)->cursor_shape(point);
    return CursorShape::Default;
}

}
