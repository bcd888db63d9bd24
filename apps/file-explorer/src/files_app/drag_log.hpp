// The log target of the drag state machine, so drag trouble can be followed on its own.
#pragma once

#include <spdlog/logger.h>

namespace file_explorer::files_app {

spdlog::logger& drag_log();

}
