/*
 * Turns one automation event object into an `Event`. `parse_event` reads "type" and "mods", then
 * builds a key, text, pointer, scroll or focus event, and the pointer and scroll forms share
 * `parse_point` for coordinates. Every malformed field is refused with an error `Result`, and
 * every coordinate and scroll amount is bounded by `max_event_magnitude`.
 */
#include "platform/ui/automation/automation_events.hpp"

#include <cmath>

namespace platform::ui {

namespace {

using json = nlohmann::json;

// Called only on values already checked with `is_number`; integers and floating numbers are both
// compared as doubles.
bool within_bounds(json const& number)
{
    return std::abs(number.get<double>()) <= max_event_magnitude;
}

Result<Modifiers> parse_mods(json const& form)
{
    Modifiers mods = ModNone;
    auto it = form.find("mods");
    // An absent or null "mods" means no modifiers.
    if (it == form.end() || it->is_null())
        return mods;
    if (!it->is_array())
        return error("\"mods\" must be an array of texts");
    // Repeated names set the same bit again, so duplicates are harmless. "control" and "meta" are
    // accepted as other names for ctrl and super, and one unknown name fails the whole event.
    for (auto const& m : *it) {
        if (!m.is_string())
            return error("\"mods\" must be an array of texts");
        auto name = m.get<std::string>();
        if (name == "shift")
            mods |= ModShift;
        else if (name == "ctrl" || name == "control")
            mods |= ModCtrl;
        else if (name == "alt")
            mods |= ModAlt;
        else if (name == "super" || name == "meta")
            mods |= ModSuper;
        else
            return error("unknown modifier: " + name);
    }
    return mods;
}

Result<Point> parse_point(json const& form)
{
    auto x = form.find("x"), y = form.find("y");
    if (x == form.end() || y == form.end() || !x->is_number() || !y->is_number())
        return error("a pointer event needs numbers \"x\" and \"y\"");
    // The bound is inclusive: 1000000 passes, 1000001 is refused.
    if (!within_bounds(*x) || !within_bounds(*y))
        return error("\"x\" and \"y\" must be numbers from -1000000 to 1000000");
    return Point { x->get<double>(), y->get<double>() };
}

// `type` is always one of the three pointer types, as `parse_event` checks before calling this.
Result<Event> parse_pointer(std::string const& type, json const& form, Modifiers mods)
{
    auto point = parse_point(form);
    if (!point)
        return error(point.error());
    if (type == "pointer_move")
        return Event { PointerMoveEvent { *point, mods } };
    // A missing "button" means primary. Comparing a JSON value to a string literal is false for
    // anything that is not that text, so a non-text button falls through to the error.
    auto button = PointerButton::Primary;
    if (auto b = form.find("button"); b != form.end()) {
        if (*b == "secondary")
            button = PointerButton::Secondary;
        else if (*b == "middle")
            button = PointerButton::Middle;
        else if (*b != "primary")
            return error("\"button\" must be \"primary\", \"secondary\" or \"middle\"");
    }
    // The press flag is true only for "pointer_down", so "pointer_up" gives a release.
    return Event { PointerButtonEvent { *point, button, type == "pointer_down", mods } };
}

Result<Event> parse_scroll(json const& form, Modifiers mods)
{
    // Absent amounts default to 0.
    auto dx = form.value("dx", json(0.0)), dy = form.value("dy", json(0.0));
    if (!dx.is_number() || !dy.is_number())
        return error("\"dx\" and \"dy\" must be numbers");
    if (!within_bounds(dx) || !within_bounds(dy))
        return error("\"dx\" and \"dy\" must be numbers from -1000000 to 1000000");
    auto unit = ScrollUnit::Lines;
    if (auto u = form.find("unit"); u != form.end()) {
        if (*u == "pixels")
            unit = ScrollUnit::Pixels;
        else if (*u != "lines")
            return error("\"unit\" must be \"lines\" or \"pixels\"");
    }
    // A position is parsed only when "x" or "y" is given, and then both are required. Example:
    // {"type":"scroll","dy":3} scrolls 3 lines down at (0, 0).
    Point at {};
    if (form.contains("x") || form.contains("y")) {
        auto point = parse_point(form);
        if (!point)
            return error(point.error());
        at = *point;
    }
    return Event { ScrollEvent { at, dx.get<double>(), dy.get<double>(), unit, mods } };
}

}

Result<Event> parse_event(json const& form)
{
    auto type_it = form.find("type");
    if (type_it == form.end() || !type_it->is_string())
        return error("an event needs a \"type\" text");
    auto type = type_it->get<std::string>();
    // Modifiers are checked for every type, so a bad "mods" fails even text and focus events,
    // which do not use them.
    auto mods = parse_mods(form);
    if (!mods)
        return error(mods.error());
    if (type == "key" || type == "key_up") {
        auto key = form.find("key");
        if (key == form.end() || !key->is_string() || key->get<std::string>().empty())
            return error("a key event needs a non-empty \"key\" text");
        // "key" builds a press and "key_up" a release.
        return Event { KeyEvent { key->get<std::string>(), *mods, type == "key", false } };
    }
    if (type == "text") {
        auto text = form.find("text");
        if (text == form.end() || !text->is_string())
            return error("a text event needs a \"text\" text");
        return Event { TextInputEvent { text->get<std::string>() } };
    }
    if (type == "pointer_move" || type == "pointer_down" || type == "pointer_up")
        return parse_pointer(type, form, *mods);
    if (type == "scroll")
        return parse_scroll(form, *mods);
    if (type == "focus") {
        auto gained = form.find("gained");
        if (gained != form.end() && !gained->is_boolean())
            return error("\"gained\" must be true or false");
        // An absent "gained" means focus was gained.
        return Event { FocusEvent { gained == form.end() || gained->get<bool>() } };
    }
    return error("unknown event type: " + type);
}

}
