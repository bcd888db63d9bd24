// The renderer program. Started once by the thumbnail service (inside bubblewrap where it can), it waits
// for jobs on descriptor 3 and renders each in a forked process with its own limits.
#include "services/thumbnailer/host_isolation.hpp"
#include "services/thumbnailer/render_host.hpp"

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool host = false;
    bool isolate = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--host") == 0)
            host = true;
        else if (std::strcmp(argv[i], "--isolate") == 0)
            isolate = true;
        else
            return 2;
    }
    if (!host) {
        static char const usage[] = "files-thumbnailer: started by Files with --host\n";
        (void)!::write(2, usage, sizeof usage - 1);
        return 2;
    }
    // The host lives no longer than the service thread that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    constexpr int control_fd = 3;
    // Nothing the starter left open reaches a render.
    ::close_range(control_fd + 1, ~0u, 0);
    std::uint32_t const flags = thumbnailer::prepare_host(isolate);
    return thumbnailer::run_host(control_fd, flags);
}
