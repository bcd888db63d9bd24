// A place frames are shown and input comes from: a real window or nothing (headless).
#pragma once

#include "platform/ui/clipboard.hpp"
#include "platform/ui/event.hpp"
#include "platform/ui/widget.hpp"

#include <cairo.h>

#include <optional>
#include <variant>
#include <vector>

namespace platform::ui {

struct ResizeEvent {
    Size size;
    double scale = 1;
};
struct QuitEvent { };
// Something outside the loop (the automation channel) has work for the user-interface thread.
struct WakeEvent { };
struct ExposeEvent { };

using BackendEvent = std::variant<Event, ResizeEvent, QuitEvent, WakeEvent, ExposeEvent>;

class Backend {
public:
    virtual ~Backend() = default;
    // Logical size and the factor from logical to device pixels.
    virtual Size size() const = 0;
    virtual double scale() const = 0;
    // Sleeps until an event arrives, `deadline` passes (none: no deadline) or wake() is called;
    // appends every pending event to `out`.
    virtual void wait(std::optional<TimePoint> deadline, std::vector<BackendEvent>& out) = 0;
    // Thread-safe: makes a sleeping wait() return.
    virtual void wake() = 0;
    // A device-pixel surface to draw the next frame into; null when there is nowhere to draw.
    virtual cairo_surface_t* begin_frame() = 0;
    virtual void end_frame() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual void set_cursor(CursorShape) { }
    virtual void set_title(std::string const&) { }
    virtual bool is_headless() const = 0;
};

}
