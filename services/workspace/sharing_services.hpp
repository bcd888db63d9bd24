// The share service and the received-file service of a served workspace, each on its socket.
#pragma once

#include "framed_server.hpp"
#include "workspace.hpp"

namespace workspace {

struct SharingServices {
    std::unique_ptr<FramedServer> share;
    std::unique_ptr<FramedServer> received;
};

// Admitted links are copied into the received folder through `mount`, the workspace's own mount.
[[nodiscard]] Result<SharingServices> start_sharing(Workspace& ws, std::filesystem::path const& mount);

}
