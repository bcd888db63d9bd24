// Completes an action's published payload from the invocation's named arguments.
#pragma once

#include "platform/ui/invocation.hpp"
#include "platform/ui/resource.hpp"
#include "platform/ui/result.hpp"

#include <nlohmann/json.hpp>

namespace platform::actions {

// The payload to send for `action` invoked with `args`. An action without inputs sends its
// published payload. With inputs, the first input's value (the argument, else its default) fills
// the input slot: the whole payload when it is a string, a number or null, its last element when
// it is an array. An argument of the wrong type, or a missing one without default, is refused;
// text values must not be empty.
[[nodiscard]] platform::Result<nlohmann::json> derive_input(platform::ui::ActionSpec const& action,
    platform::ui::ActionArgs const& args);

}
