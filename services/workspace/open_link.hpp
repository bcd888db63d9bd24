// `files-workspace open-link`: hands a share link to a new Files window together with a connected
// socket to the received-file service, by the socket-activation convention (LISTEN_FDS).
#pragma once

#include "result.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace workspace {

// Files takes at most this much link text on its standard input.
inline constexpr std::size_t max_link_text = 16384;

struct OpenLinkOptions {
    std::optional<std::filesystem::path> store; // the daemon's store, or
    std::optional<std::filesystem::path> mount; // a mount whose root names the share socket
    std::optional<std::string> link;            // else read from standard input
};

// The link text from a descriptor: at most max_link_text bytes, trailing line ends removed.
[[nodiscard]] Result<std::string> read_link_text(int fd);

// Starts Files on the link, relays its admission requests to the daemon until Files ends, and
// answers Files' exit status.
[[nodiscard]] Result<int> open_link(OpenLinkOptions const& options);

}
