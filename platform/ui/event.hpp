// Input events as the toolkit delivers them to widgets: pointer, scroll, keys, text and focus.
#pragma once

#include "platform/ui/geometry.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

namespace platform::ui {

enum Modifier : uint8_t {
    ModNone = 0,
    ModShift = 1 << 0,
    ModCtrl = 1 << 1,
    ModAlt = 1 << 2,
    ModSuper = 1 << 3,
};
using Modifiers = uint8_t;

// Two presses closer together than this make a double click.
inline constexpr std::chrono::milliseconds multi_click_interval { 400 };

// The application's "primary" modifier: Control or Super.
inline bool has_primary(Modifiers m) { return (m & (ModCtrl | ModSuper)) != 0; }

enum class PointerButton : uint8_t { Primary, Secondary, Middle };

struct PointerMoveEvent {
    Point position;
    Modifiers mods = ModNone;
};

struct PointerButtonEvent {
    Point position;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers mods = ModNone;
};

enum class ScrollUnit : uint8_t { Lines, Pixels };

// A positive dy is the wheel turned away from the user (towards the top of the content), as SDL
// reports it; scrolled content then moves back up.
struct ScrollEvent {
    Point position;
    double dx = 0;
    double dy = 0;
    ScrollUnit unit = ScrollUnit::Lines;
    Modifiers mods = ModNone;
};

// `key` is the W3C KeyboardEvent key value: "a", "A", "Enter", "ArrowDown", "Backspace", "F5", …
struct KeyEvent {
    std::string key;
    Modifiers mods = ModNone;
    bool pressed = true;
    bool repeat = false;
};

struct TextInputEvent {
    std::string text;
};

struct FocusEvent {
    bool gained = true;
};

using Event = std::variant<PointerMoveEvent, PointerButtonEvent, ScrollEvent, KeyEvent, TextInputEvent, FocusEvent>;

// Where an event lands, for pointer events; null for the others.
inline Point const* event_position(Event const& e)
{
    if (auto const* m = std::get_if<PointerMoveEvent>(&e))
        return &m->position;
    if (auto const* b = std::get_if<PointerButtonEvent>(&e))
        return &b->position;
    if (auto const* s = std::get_if<ScrollEvent>(&e))
        return &s->position;
    return nullptr;
}

}
