// The requests Files writes to a workspace item's control attributes for the workspace service to act on.
#pragma once

#include "model/raw_path.hpp"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace file_explorer::model {

namespace control_attr {
inline constexpr char const* pin = "user.zarn.pin";
inline constexpr char const* availability = "user.zarn.availability-control";
}

enum class AvailabilityCommand { Evict, EvictDestructive, Retry };
// The exact text written: "evict", "evict-destructive" or "retry".
std::string_view command_text(AvailabilityCommand command);

// A failed write keeps the system's error number: the caller tells "busy" (EBUSY from "evict": no
// verified durable replica) apart from real failures.
struct ControlWriteError {
    int error_number = 0;
    std::string description; // the system's text for the number, e.g. "No such file or directory"
};
using ControlWrite = std::expected<void, ControlWriteError>;

// Sets one attribute on the item itself, never through a symbolic link; answers 0 or an error number.
// Tests put the workspace service's answers (EBUSY, EROFS, …) in its place.
using AttributeWriter = std::function<int(RawPath const& path, char const* name, std::string_view value)>;
int set_own_attribute(RawPath const& path, char const* name, std::string_view value);

// "pinned" to keep the item offline, "automatic" to give it back to automatic storage; no line end.
[[nodiscard]] ControlWrite write_pin(RawPath const& path, bool keep_offline, AttributeWriter const& writer = {});
[[nodiscard]] ControlWrite write_availability_command(RawPath const& path, AvailabilityCommand command,
    AttributeWriter const& writer = {});

}
