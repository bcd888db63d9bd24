// Where the share and received-file services listen: sockets in the store, named by absolute path.
#pragma once

#include <filesystem>

namespace workspace {

// The path the root's share-control attribute answers.
inline std::filesystem::path share_socket_path(std::filesystem::path const& store)
{
    return std::filesystem::absolute(store) / "share.sock";
}

// Beside it, so that `open-link` finds it from the share-control attribute of a mount alone.
inline std::filesystem::path received_socket_path(std::filesystem::path const& store)
{
    return std::filesystem::absolute(store) / "received.sock";
}

}
