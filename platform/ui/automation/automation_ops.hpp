// The automation operations: one row per operation, answered on the user-interface thread.
#pragma once

#include "platform/ui/event.hpp"
#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace platform::ui {

class Host;
class Widget;
struct AccessibilityNode;

// Answers one request line with {"id", "ok", "result"} or {"id", "ok": false, "error"}.
nlohmann::ordered_json handle_automation_request(Host& host, std::string_view line);

// An input event from its automation form ({"type": "key", "key": "ArrowDown", "mods": ["shift"]} …).
[[nodiscard]] Result<Event> parse_event(nlohmann::json const& form);

// The accessibility tree of a widget and every widget below it.
AccessibilityNode accessibility_tree(Widget& widget);

}
