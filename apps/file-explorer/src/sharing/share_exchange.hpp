// One request to the share service: connect to its socket, send the framed request, read the
// framed answer, all on a single-threaded Asio runtime of its own (called on a worker thread).
#pragma once

#include "sharing/share_options.hpp"

#include <chrono>
#include <filesystem>

namespace file_explorer::sharing {

// The service's answer, or the failure as a catalog message; a refusal is a failure naming its code.
[[nodiscard]] std::expected<wire::ShareResponse, ShareFailure> send_share_request(std::filesystem::path const& socket_path,
    wire::ShareRequest const& request, std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The same for a body already encoded (the bound on the request is checked here).
[[nodiscard]] std::expected<wire::ShareResponse, ShareFailure> send_share_body(std::filesystem::path const& socket_path,
    wire::Bytes const& body, std::chrono::milliseconds deadline);

}
