// A file, folder or symbolic link sent as a stream of entries (links are sent as links, never
// followed), and received into a staging folder.
#pragma once

#include "peer_wire.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace files_nearby {

// Bytes of the regular files in the item, never following a link.
std::uint64_t item_bytes(std::string const& path);

// Called with the bytes so far; false stops the stream (cancel).
using Progress = std::function<bool(std::uint64_t)>;

// Sends the item whose path is `path`; false when the peer went away, a file changed size while
// it was read, or progress said stop.
bool send_item(PeerSocket& peer, std::string const& path, Progress const& progress);

// Receives one item into the folder `staging`; its top name on success, nothing otherwise (what
// was written stays in `staging` for the caller to remove).
std::optional<std::string> receive_item(PeerSocket& peer, std::string const& staging, Progress const& progress);

}
