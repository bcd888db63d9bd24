// One render, in a process forked from the host: limits first, then the input, then the answer.
#pragma once

#include "platform/services/thumbnails/render_protocol.hpp"

namespace thumbnailer {

struct ChildDescriptors {
    int input;
    int result;
    // The host's own, closed before anything else happens.
    int control;
    int signal;
};

// Never returns: the process ends once the result is written (or cannot be made).
[[noreturn]] void run_child(platform::services::RenderJob const& job, ChildDescriptors fds);

}
