// One item of a remote folder listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace file_explorer::remote {

struct RemoteEntry {
    std::string name; // 1 to 255 characters, no control characters
    std::string href; // absolute URL below the account's root; names the entry for later operations
    bool is_folder = false;
    std::optional<std::uint64_t> size;
    std::optional<std::string> content_type;
    std::optional<std::string> etag;

    bool operator==(RemoteEntry const&) const = default;
};

}
