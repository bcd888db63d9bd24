/*
 * Reads the socket-activation variables and keeps a list of name and descriptor pairs.
 * from_environment accepts them only when LISTEN_PID is this process and LISTEN_FDS is a plain
 * non-negative number no greater than 1024. It pairs each open descriptor from 3 up with the name
 * at the same position and marks it close-on-exec. process caches the first result for the life of
 * the process, and service_fd looks names up in that list.
 */
#include "platform/services/portal/service_portal.hpp"

#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform::services {

namespace {

constexpr int first_fd = 3;

std::optional<long> number(char const* text)
{
    if (!text || !*text)
        return std::nullopt;
    std::string_view s(text);
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Rejects signs, trailing text, overflow and negatives, so "12x", "+3" and "-3" all give none.
    if (ec != std::errc() || end != s.data() + s.size() || v < 0)
        return std::nullopt;
    return v;
}

}

ServicePortal const& ServicePortal::process()
{
    static ServicePortal const portal = from_environment();
    return portal;
}

ServicePortal ServicePortal::from_environment()
{
    auto pid = number(std::getenv("LISTEN_PID"));
    auto count = number(std::getenv("LISTEN_FDS"));
    // Descriptors meant for another process (a parent that forgot to clear the variables) are not ours.
    if (!pid || !count || *pid != ::getpid() || *count > 1024)
        return {};
    std::vector<std::string> names;
    if (char const* joined = std::getenv("LISTEN_FDNAMES")) {
        std::string_view rest(joined);
        while (true) {
            auto colon = rest.find(':');
            // Splitting keeps empty names, so "a::b" gives a, an empty name, and b.
            names.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    std::vector<std::pair<std::string, int>> services;
    for (int i = 0; i < *count; ++i) {
        int const fd = first_fd + i;
        int const flags = ::fcntl(fd, F_GETFD);
        if (flags < 0)
            continue; // not open: never hand out a descriptor that is not there
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        // The index keeps counting past closed descriptors, so names stay aligned with their
        // positions, and descriptors without a name are called unknown.
        services.emplace_back(static_cast<std::size_t>(i) < names.size() ? names[static_cast<std::size_t>(i)] : "unknown", fd);
    }
    return ServicePortal(std::move(services));
}

std::optional<int> ServicePortal::service_fd(std::string_view name) const
{
    for (auto const& [service, fd] : m_services) {
        // When names repeat, the first pair with a matching name wins.
        if (service == name)
            return fd;
    }
    return std::nullopt;
}

}
