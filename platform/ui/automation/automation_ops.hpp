// The automation operations: one row per operation, answered on the user-interface thread.
#pragma once

#include "platform/ui/invocation.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

class Host;
class Widget;
struct AccessibilityNode;

// What one request line produced.
struct AutomationAnswer {
    // {"id", "ok", "result"} or {"id", "ok": false, "error"} on one line without its line end; empty
    // while the answer is held.
    std::string line;
    // A plain invoke that the root widget answered with a completion to wait for: the answer is
    // written by `held_answer_line` once that completion arrives.
    std::optional<std::uint64_t> held;
    nlohmann::ordered_json id;
};

AutomationAnswer handle_automation_request(Host& host, std::string_view line);

// The answer of a held invoke: {"handled": true, "result": …} or {"handled": true, "error": message}.
std::string held_answer_line(nlohmann::ordered_json const& id, EffectCompletion const& done);

// The accessibility tree of a widget and every widget below it.
AccessibilityNode accessibility_tree(Widget& widget);

}
