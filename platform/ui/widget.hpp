// The widget protocol: the operations the toolkit calls on every widget, with neutral defaults.
#pragma once

#include "platform/ui/accessibility.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/geometry.hpp"
#include "platform/ui/invocation.hpp"
#include "platform/ui/resource.hpp"
#include "platform/ui/theme.hpp"

#include <nlohmann/json.hpp>

#include <cairo.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

class Clipboard;
class PersistedState;

// What every protocol call may read: the look, the time of this frame and the toolkit's services.
struct Context {
    Theme const* theme = &Theme::standard();
    TimePoint now = Clock::now();
    Clipboard* clipboard = nullptr;
    PersistedState* state = nullptr;
    // Hands paths to the window system as an outgoing file drag; false when it cannot carry one
    // (no such service: drops inside the application still work).
    std::function<bool(std::vector<std::string> const& paths)> start_file_drag;

    Theme const& look() const { return *theme; }
};

enum class EventResult { Ignored, Handled };

enum class CursorShape { Default, Pointer, Text, Move, Wait };

class Widget {
public:
    virtual ~Widget() = default;

    // The automation snapshot, keys in their documented order; only the root widget answers it.
    virtual std::optional<nlohmann::ordered_json> automation_snapshot() const { return std::nullopt; }
    // Periodic work before layout.
    virtual void sync(Context&) { }
    // Rebuild the child tree from the state; called when the structure changed.
    virtual void build_layout(Context&) { }
    // Place the widget (and its children) inside `bounds`.
    virtual void apply_layout(Rect bounds, Context&) { m_bounds = bounds; }
    virtual void draw(cairo_t*, Context&) { }
    // Drawn above every widget: menus, sheets, drag cards.
    virtual void draw_overlay(cairo_t*, Context&) { }
    virtual EventResult handle_event(Event const&, Context&) { return EventResult::Ignored; }
    virtual std::vector<Widget*> children() { return {}; }
    virtual CursorShape cursor_shape(Point) const { return CursorShape::Default; }
    virtual bool is_focusable() const { return false; }
    virtual void set_focus(bool focused) { m_focused = focused; }
    virtual AccessibilityNode accessibility() const
    {
        AccessibilityNode node;
        node.bounds = m_bounds;
        return node;
    }
    // The accessibility node of this widget with the children only it knows of (rows, crumbs);
    // the toolkit adds the nodes of the widgets children() returns.
    // Actions reached by address (menus, keys, automation); only the root widget answers.
    virtual InvokeAnswer invoke(std::string_view, int, nlohmann::json const&, ActionArgs const&)
    {
        return InvokeAnswer::not_handled();
    }
    virtual InvokeAnswer invoke_effect(std::string_view address, int kind, nlohmann::json const& payload,
        ActionArgs const& args, uint64_t /*invocation*/)
    {
        return invoke(address, kind, payload, args);
    }
    virtual std::optional<EffectCompletion> take_effect_completion(uint64_t) { return std::nullopt; }
    virtual bool needs_idle_sync() const { return false; }
    virtual bool needs_animation_frame(TimePoint) const { return false; }
    // When to run a frame without input; nothing means "sleep until input".
    virtual std::optional<TimePoint> next_wake_deadline() const { return std::nullopt; }
    // True once after the child tree changed, so the toolkit lays out again.
    virtual bool take_structure_dirty() { return false; }
    // What this widget publishes now, rebuilt on each call; only the root widget answers.
    virtual std::vector<Resource> resources() const { return {}; }
    // One resource by id; by default the one with that id in the published tree. A root widget
    // that answers ids it does not publish (entries past the published limit) overrides this.
    virtual std::optional<Resource> lookup_resource(std::string_view id) const
    {
        auto const tree = resources();
        if (auto const* found = find_resource(tree, id))
            return *found;
        return std::nullopt;
    }

    Rect bounds() const { return m_bounds; }
    bool has_focus() const { return m_focused; }

protected:
    Rect m_bounds;
    bool m_focused = false;
};

}
