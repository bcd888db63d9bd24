// The daemon's control socket in its store, and the client the `ctl` command uses.
#pragma once

#include "result.hpp"
#include "workspace.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace workspace {

std::filesystem::path control_socket_path(std::filesystem::path const& store);

// Answers one request line per connection with "ok …" or "error: …", on a thread of its own.
class ControlServer {
public:
    [[nodiscard]] static Result<std::unique_ptr<ControlServer>> start(Workspace& ws);
    ~ControlServer();
    ControlServer(ControlServer const&) = delete;
    ControlServer& operator=(ControlServer const&) = delete;

private:
    ControlServer(Workspace& ws, int fd) : m_ws(ws), m_fd(fd) { }
    void serve();
    Workspace& m_ws;
    int m_fd;
    std::atomic<bool> m_stopping { false };
    std::thread m_thread;
};

// Sends one request to the daemon serving `store` and returns its answer.
[[nodiscard]] Result<std::string> send_control(std::filesystem::path const& store, std::string const& request);

}
