// The people the user trusts, read from the identity directory file, checked and sorted by name.
#pragma once

#include "platform/services/identity/device_certificate.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::identity {

using Key32 = platform::services::identity::Key32;
using DeviceCapabilities = platform::services::identity::DeviceCapabilities;

struct Device {
    std::optional<std::uint64_t> expiry; // nanoseconds since the epoch
    std::string label;
    Key32 public_key {};
    std::uint64_t issued = 0;
    DeviceCapabilities capabilities;
    bool operator==(Device const&) const = default;
};

struct Identity {
    std::string display_name;
    std::vector<Device> devices;
    Key32 root_key {};
    bool operator==(Identity const&) const = default;
};

using IdentityList = std::vector<Identity>;

constexpr std::size_t identity_file_bound = 131072;

// ZARN_TRUSTED_IDENTITIES when set and not empty, else the platform's projection path.
[[nodiscard]] std::string identity_directory_path();

// The sorted list from the directory file; a missing file is an empty list.
[[nodiscard]] platform::Result<IdentityList> load_trusted_identities();
// The same from `path`, with `now_ns` deciding which device certificates have expired.
[[nodiscard]] platform::Result<IdentityList> load_trusted_identities_from(std::string const& path, std::uint64_t now_ns);

// The first identity with `root_key`, or nothing.
[[nodiscard]] Identity const* find_identity(IdentityList const& list, Key32 const& root_key);
// The name the directory gives `key`, else its short form.
[[nodiscard]] std::string display_name_of(IdentityList const& list, Key32 const& key);
// The first and last six bytes in lower-case hex around "…".
[[nodiscard]] std::string short_key_form(Key32 const& key);
// Message ids of the device's capabilities in their fixed order, or the single member label.
[[nodiscard]] std::vector<std::string_view> capability_label_ids(DeviceCapabilities const& capabilities);

// Nanoseconds since the epoch; the largest value when the clock reads before the epoch.
[[nodiscard]] std::uint64_t now_ns();

}
