/*
 * Writes a tree of accessibility nodes as compact JSON by hand, appending to one string. Each
 * node's keys come in alphabetical order. bounds, children, focused, label and role are always
 * written; the other keys appear only when they hold something. Floating-point numbers and any
 * string needing escapes go through nlohmann's formatting.
 */
#include "platform/ui/accessibility.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace platform::ui {

char const* role_name(Role role)
{
    switch (role) {
    case Role::Window: return "window";
    case Role::Group: return "group";
    case Role::Pane: return "pane";
    case Role::Toolbar: return "toolbar";
    case Role::Button: return "button";
    case Role::Label: return "label";
    case Role::List: return "list";
    case Role::ListItem: return "list_item";
    case Role::Grid: return "grid";
    case Role::GridCell: return "grid_cell";
    case Role::ProgressIndicator: return "progress_indicator";
    case Role::Status: return "status";
    case Role::Dialog: return "dialog";
    case Role::Menu: return "menu";
    case Role::MenuItem: return "menu_item";
    case Role::TextInput: return "text_input";
    case Role::Navigation: return "navigation";
    case Role::Image: return "image";
    case Role::ScrollArea: return "scroll_area";
    case Role::Alert: return "alert";
    case Role::Heading: return "heading";
    }
    // Reached only for a value outside the listed roles, which is then shown as a group.
    return "group";
}

namespace {

void append_number(std::string& out, double value)
{
    // JSON has no NaN or infinity, so those become null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // nlohmann's own float form, the one every other answer uses.
    std::array<char, 64> buf;
    char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), value);
    out.append(buf.data(), end);
}

void append_number(std::string& out, uint32_t value)
{
    // 16 bytes hold any uint32_t, which has at most 10 digits.
    std::array<char, 16> buf;
    out.append(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr);
}

// Plain ASCII text needs no escaping and is copied as is; anything else goes through nlohmann, which
// escapes control characters and replaces invalid UTF-8 the way every other answer does.
void append_string(std::string& out, std::string_view text)
{
    // Plain means printable ASCII with no quote or backslash; 0x7F also counts as plain.
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
    if (!plain) {
        // The dump uses no indentation, leaves non-ASCII characters unescaped, and replaces
        // invalid UTF-8 instead of throwing.
        out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// The key is copied without escaping, so callers pass fixed keys only.
void append_key(std::string& out, char const* key)
{
    out += '"';
    out += key;
    out += "\":";
}

}

// Keys in alphabetical order, the order clients have always seen.
void append_json(std::string& out, AccessibilityNode const& node)
{
    out += '{';
    if (!node.actions.empty()) {
        append_key(out, "actions");
        out += '[';
        for (std::size_t i = 0; i < node.actions.size(); ++i) {
            if (i > 0)
                out += ',';
            append_string(out, node.actions[i]);
        }
        out += "],";
    }
    append_key(out, "bounds");
    out += '[';
    for (double v : { node.bounds.left, node.bounds.top, node.bounds.right, node.bounds.bottom }) {
        append_number(out, v);
        out += ',';
    }
    // Every bound is followed by a comma, and the last comma becomes the closing bracket.
    out.back() = ']';
    out += ',';
    append_key(out, "children");
    out += '[';
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0)
            out += ',';
        // Children are written recursively, one nesting level per level of the tree.
        append_json(out, node.children[i]);
    }
    out += ']';
    if (!node.description.empty()) {
        out += ',';
        append_key(out, "description");
        append_string(out, node.description);
    }
    if (node.disabled)
        out += ",\"disabled\":true";
    // focused is always written, true or false, whereas disabled and selected appear only when
    // true.
    out += node.focused ? ",\"focused\":true" : ",\"focused\":false";
    if (!node.id.empty()) {
        out += ',';
        append_key(out, "id");
        append_string(out, node.id);
    }
    out += ',';
    append_key(out, "label");
    append_string(out, node.label);
    // position and set_size are written only for a node in a set, that is, one whose set_size is
    // above zero.
    if (node.set_size > 0) {
        out += ',';
        append_key(out, "position");
        append_number(out, node.position);
    }
    out += ',';
    append_key(out, "role");
    append_string(out, role_name(node.role));
    if (node.selected)
        out += ",\"selected\":true";
    if (node.set_size > 0) {
        out += ',';
        append_key(out, "set_size");
        append_number(out, node.set_size);
    }
    if (!node.value.empty()) {
        out += ',';
        append_key(out, "value");
        append_string(out, node.value);
    }
    out += '}';
}

}
