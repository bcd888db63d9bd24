// Decodes the identity directory's JSON into its version 1 or version 2 records, with a text
// naming the first field that does not fit.
#pragma once

#include "platform/services/identity/identity_projection.hpp"

#include <nlohmann/json.hpp>

namespace file_explorer::identity {

namespace id = platform::services::identity;

[[nodiscard]] platform::Result<id::TrustedIdentityProjectionV1> decode_v1(nlohmann::json const& document);
[[nodiscard]] platform::Result<id::TrustedIdentityProjectionV2> decode_v2(nlohmann::json const& document);

}
