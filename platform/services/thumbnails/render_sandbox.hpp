// Renders thumbnails in another process: a renderer host (inside bubblewrap when it is installed) that
// forks one process per job with address-space, CPU-time and deadline limits. Files only ever reads a
// bounded, checked answer back; no input can take its memory or time.
#pragma once

#include "platform/services/thumbnails/render_protocol.hpp"
#include "platform/services/thumbnails/thumbnail_image.hpp"
#include "platform/ui/result.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace platform::services {

enum class SandboxKind {
    Automatic,  // bubblewrap when it is installed and works, else plain
    Bubblewrap, // bubblewrap or nothing
    Plain,      // the renderer with its own limits, in a network namespace of its own where allowed
};

struct SandboxOptions {
    // The renderer program; empty: the default place (see renderer_location.hpp).
    std::filesystem::path renderer;
    SandboxKind kind = SandboxKind::Automatic;
    RenderLimits limits;
};

enum class RenderStatus {
    Rendered,
    Failed,      // the file gave no thumbnail within the limits
    Unavailable, // no renderer could be asked; says nothing about the file
};

struct RenderOutcome {
    RenderStatus status = RenderStatus::Unavailable;
    SurfacePtr surface;
    std::string error;
};

class RenderSandbox {
public:
    // Nothing starts until the first render.
    explicit RenderSandbox(SandboxOptions options);
    ~RenderSandbox();
    RenderSandbox(RenderSandbox const&) = delete;
    RenderSandbox& operator=(RenderSandbox const&) = delete;

    // Blocks the calling thread until the answer, at the latest shortly after the job's deadline; safe
    // from several threads at once. The job's limits are the sandbox's. `input_fd` stays the caller's.
    RenderOutcome render(RenderJob job, int input_fd);

    // Stops the host and every render it runs; renders waiting for an answer end at once, and none
    // starts afterwards. For a service that is shutting down.
    void shut_down();

    // How the running host is isolated; nothing while none runs.
    std::optional<SandboxKind> running_kind() const;
    bool network_isolated() const;
    RenderLimits const& limits() const { return m_options.limits; }
    // Hosts started so far, for tests that check a host is reused or replaced.
    std::uint64_t hosts_started() const;

private:
    struct Host {
        pid_t pid = -1;
        int control = -1;
        SandboxKind kind = SandboxKind::Plain;
        bool network_isolated = false;
    };
    struct Sent {
        int result = -1;
        std::uint64_t generation = 0;
    };

    Result<Sent> send(RenderJob const& job, int input_fd);
    Result<void> ensure_host();
    Result<Host> start_host(SandboxKind kind) const;
    void stop_host();
    bool host_alive(std::uint64_t generation);

    SandboxOptions const m_options;
    mutable std::mutex m_mutex;
    std::optional<Host> m_host;
    std::uint64_t m_generation = 0;
    bool m_bubblewrap_failed = false;
    bool m_shut_down = false;
};

}
