// Admitting a received share link with the received-file service, over the descriptor the service
// portal handed this process.
#pragma once

#include "platform/services/portal/service_portal.hpp"
#include "received_shares/share_link_input.hpp"

#include <chrono>

namespace file_explorer::received_shares {

// Blocks until the service answers or fails; a service that stays silent is given up after a few
// seconds, so the window still opens.
[[nodiscard]] LinkOutcome admit_received_link(std::string const& link, platform::services::ServicePortal const& portal,
    std::chrono::milliseconds deadline = std::chrono::seconds(5));

}
