// Descriptors of services handed to this process at start, found by name. The convention is
// systemd's socket activation: LISTEN_PID names this process, LISTEN_FDS counts descriptors
// from 3 up, LISTEN_FDNAMES names them, colon-separated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::services {

class ServicePortal {
public:
    ServicePortal() = default;
    explicit ServicePortal(std::vector<std::pair<std::string, int>> services)
        : m_services(std::move(services))
    {
    }

    // What the environment handed this process, read once; the descriptors are marked
    // close-on-exec so programs Files starts do not inherit them.
    static ServicePortal const& process();
    // The same read now, for tests.
    static ServicePortal from_environment();

    // The descriptor of the service `name`; it stays the portal's and is never closed by callers.
    [[nodiscard]] std::optional<int> service_fd(std::string_view name) const;

private:
    std::vector<std::pair<std::string, int>> m_services;
};

}
