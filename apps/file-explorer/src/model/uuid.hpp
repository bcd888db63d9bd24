// UUIDs as 16 raw bytes, with the usual text forms read and the hyphenated lower-case form written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace file_explorer::model {

using Uuid = std::array<std::uint8_t, 16>;

// Accepts hyphenated, 32 plain hex digits, braced hyphenated and "urn:uuid:" hyphenated; hex of either case.
std::optional<Uuid> parse_uuid(std::string_view text);
// Hyphenated lower-case form, e.g. "67e55044-10b1-426f-9247-bb680e5fe0c8".
std::string format_uuid(Uuid const& id);
bool is_nil(Uuid const& id);
// A new random (version 4) UUID from the system's random source.
Uuid random_uuid();

}
