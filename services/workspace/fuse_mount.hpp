// Serves a Workspace as a FUSE file system (low-level API, several threads) until a signal ends it.
#pragma once

#include "result.hpp"
#include "workspace.hpp"

#include <filesystem>

namespace workspace {

// Mounts, serves and unmounts; returns when SIGINT, SIGTERM or SIGHUP arrives or the mount is taken away.
[[nodiscard]] Result<void> serve_mount(Workspace& ws, std::filesystem::path const& mount_point);

}
