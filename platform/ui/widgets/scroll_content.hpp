// What a widget tells its container about its wanted size, and where it is visible inside a scroller.
#pragma once

#include "platform/ui/geometry.hpp"

namespace platform::ui {

// Implemented by widgets whose height depends on their width: the file view, texts, stacks.
// Containers find it with dynamic_cast; a widget without it just fills what it is given.
class ScrollContent {
public:
    virtual ~ScrollContent() = default;
    // The size the widget wants when it is `viewport_width` wide (its width may exceed it).
    virtual Size content_size(double viewport_width) const = 0;
    // The part of the widget that is on screen, in the same coordinates as its bounds; set by the
    // enclosing Scrollable after each layout and before each draw, so the widget draws and hits
    // only what is visible.
    virtual void set_visible_clip(Rect) { }
};

}
