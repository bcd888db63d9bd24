// Input events from their automation form ({"type": "key", "key": "ArrowDown", "mods": ["shift"]} …).
#pragma once

#include "platform/ui/event.hpp"
#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

namespace platform::ui {

// Pointer coordinates and scroll amounts beyond this are refused: no window is that large, and
// widgets turn positions into row and column numbers.
inline constexpr double max_event_magnitude = 1'000'000;

[[nodiscard]] Result<Event> parse_event(nlohmann::json const& form);

}
