// The trusted identity directory as decoded from its file, and the checks the directory must pass.
#pragma once

#include "platform/services/identity/device_certificate.hpp"

#include <string>
#include <vector>

namespace platform::services::identity {

struct GovernedHumanIdentityV1 {
    Key32 root_public_key {};
    std::string display_name;
};

// Version 1 lists people only; it carries nothing signed, so the reader's own checks are all there is.
struct TrustedIdentityProjectionV1 {
    std::vector<GovernedHumanIdentityV1> humans;
    [[nodiscard]] Result<void> validate() const;
};

struct GovernedDeviceIdentityV2 {
    DeviceCert certificate;
};

struct GovernedHumanIdentityV2 {
    Key32 root_public_key {};
    std::string display_name;
    std::vector<GovernedDeviceIdentityV2> devices;
};

// Version 2 adds each person's certified devices: every certificate must be issued to its person
// and signed by that person's root key.
struct TrustedIdentityProjectionV2 {
    std::vector<GovernedHumanIdentityV2> humans;
    [[nodiscard]] Result<void> validate() const;
};

// A name or label trimmed of white space at both ends: 1 to 128 bytes and no control character.
[[nodiscard]] bool is_acceptable_name(std::string_view name);
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}
