// What the renderer host does to itself before it serves jobs: the isolation it can reach without
// bubblewrap, and the warm-up that forked renders share.
#pragma once

#include <cstdint>

namespace thumbnailer {

// Always: no new privileges, no capabilities, not dumpable (so renders cannot trace each other or the
// host), libraries warmed up. With `isolate`: a network namespace of its own when the kernel allows one. Returns the
// ready flags of the render protocol.
std::uint32_t prepare_host(bool isolate);

}
