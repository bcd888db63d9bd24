// The renderer host: takes jobs from the control socket, forks one limited process per job, kills the
// ones past their deadline and reaps them all. It never reads an input file itself.
#pragma once

#include <cstdint>

namespace thumbnailer {

// Serves until the control socket closes; returns the exit status.
int run_host(int control_fd, std::uint32_t ready_flags);

}
