// How container widgets hand events, focus queries and frame requests down to their children.
#pragma once

#include "platform/ui/widget.hpp"

#include <span>

namespace platform::ui {

// True when the widget or one of its descendants holds keyboard focus.
bool subtree_has_focus(Widget& widget);

// Pointer moves and releases go to every child (so hover and pressed states settle), presses and
// wheel events to the topmost child under the pointer, keys and text first to the child holding
// focus, then to the others in order.
EventResult route_event(std::span<Widget* const> children, Event const& event, Context& ctx);

// The earliest wake deadline of the children, combined with `own`.
std::optional<TimePoint> earliest_deadline(std::span<Widget* const> children, std::optional<TimePoint> own = {});
bool any_needs_animation_frame(std::span<Widget* const> children, TimePoint now);
// Asks every child (no short-circuit: each clears its flag).
bool take_children_structure_dirty(std::span<Widget* const> children);
CursorShape cursor_shape_at(std::span<Widget* const> children, Point point);

}
