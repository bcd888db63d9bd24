#include "platform/ui/automation/automation_channel.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::ui {

namespace {

std::string sys_error(std::string const& what) { return what + ": " + std::strerror(errno); }

Result<sockaddr_un> address_of(std::filesystem::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    auto const& native = path.native();
    if (native.empty() || native.size() >= sizeof(addr.sun_path))
        return error("automation socket path is empty or too long: " + native);
    std::memcpy(addr.sun_path, native.c_str(), native.size() + 1);
    return addr;
}

// A socket file nobody accepts on any more is left over from an earlier run and may go.
Result<void> clear_stale(std::filesystem::path const& path, sockaddr_un const& addr)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        return error(sys_error("cannot inspect automation socket path " + path.string()));
    }
    if (!S_ISSOCK(st.st_mode))
        return error("automation socket path " + path.string() + " exists and is not a socket");
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return error(sys_error("cannot create a socket"));
    int rc = ::connect(probe, reinterpret_cast<sockaddr const*>(&addr), sizeof(addr));
    int err = errno;
    ::close(probe);
    if (rc == 0)
        return error("automation socket " + path.string() + " is in use by another program");
    if (err != ECONNREFUSED)
        return error("automation socket path " + path.string() + " exists: " + std::strerror(err));
    if (::unlink(path.c_str()) != 0)
        return error(sys_error("cannot remove stale automation socket " + path.string()));
    return {};
}

}

Result<std::unique_ptr<AutomationChannel>> AutomationChannel::open(
    std::filesystem::path const& path, std::function<void()> wake)
{
    auto addr = address_of(path);
    if (!addr)
        return error(addr.error());
    if (auto cleared = clear_stale(path, *addr); !cleared)
        return error(cleared.error());
    auto channel = std::make_unique<AutomationChannel>();
    channel->m_path = path;
    channel->m_wake = std::move(wake);
    channel->m_listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (channel->m_listen_fd < 0)
        return error(sys_error("cannot create the automation socket"));
    if (::bind(channel->m_listen_fd, reinterpret_cast<sockaddr const*>(&*addr), sizeof(*addr)) != 0) {
        auto text = sys_error("cannot bind the automation socket " + path.string());
        ::close(channel->m_listen_fd);
        channel->m_listen_fd = -1;
        return error(text);
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(channel->m_listen_fd, 8) != 0 || ::pipe2(channel->m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return error(sys_error("cannot listen on the automation socket"));
    channel->m_thread = std::thread([c = channel.get()] { c->serve(); });
    return channel;
}

AutomationChannel::~AutomationChannel()
{
    if (m_thread.joinable()) {
        m_stop = true;
        poke();
        m_thread.join();
    }
    if (m_listen_fd >= 0) {
        ::close(m_listen_fd);
        ::unlink(m_path.c_str());
    }
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void AutomationChannel::poke()
{
    char byte = 1;
    [[maybe_unused]] auto n = ::write(m_pipe[1], &byte, 1);
}

std::vector<AutomationChannel::Request> AutomationChannel::take_requests()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

void AutomationChannel::reply(uint64_t client, std::string line)
{
    {
        std::lock_guard lock(m_mutex);
        auto& out = m_replies[client];
        out += line;
        out += '\n';
    }
    poke();
}

void AutomationChannel::serve()
{
    std::map<uint64_t, Client> clients;
    uint64_t next_id = 1;
    while (!m_stop) {
        std::vector<pollfd> fds;
        std::vector<uint64_t> ids;
        fds.push_back({ m_listen_fd, POLLIN, 0 });
        fds.push_back({ m_pipe[0], POLLIN, 0 });
        {
            std::lock_guard lock(m_mutex);
            for (auto& [id, out] : m_replies) {
                if (auto it = clients.find(id); it != clients.end()) {
                    it->second.out += out;
                    it->second.pending -= std::min<size_t>(it->second.pending,
                        static_cast<size_t>(std::count(out.begin(), out.end(), '\n')));
                }
            }
            m_replies.clear();
        }
        for (auto& [id, c] : clients) {
            short events = c.closing ? 0 : POLLIN;
            if (!c.out.empty())
                events |= POLLOUT;
            fds.push_back({ c.fd, events, 0 });
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            char buf[64];
            while (::read(m_pipe[0], buf, sizeof buf) > 0) { }
        }
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                clients[next_id++].fd = fd;
        }
        bool arrived = false;
        for (size_t i = 0; i < ids.size(); ++i) {
            auto& pfd = fds[i + 2];
            auto& c = clients[ids[i]];
            bool drop = false;
            if (pfd.revents & POLLOUT) {
                ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
                if (n > 0)
                    c.out.erase(0, static_cast<size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    drop = true;
            }
            if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[65536];
                ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.in.append(buf, static_cast<size_t>(n));
                    size_t start = 0;
                    for (size_t nl; (nl = c.in.find('\n', start)) != std::string::npos; start = nl + 1) {
                        if (nl - start > max_line)
                            break;
                        std::lock_guard lock(m_mutex);
                        m_requests.push_back({ ids[i], c.in.substr(start, nl - start) });
                        ++c.pending;
                        arrived = true;
                    }
                    c.in.erase(0, start);
                    // An over-long line, complete or not, is refused and its client dropped.
                    if (c.in.size() > max_line) {
                        c.out += R"({"id":null,"ok":false,"error":"request line too long"})" "\n";
                        c.in.clear();
                        c.closing = true;
                    }
                } else if (n == 0) {
                    // The client finished writing; answer what it asked, then hang up.
                    c.closing = true;
                } else if (errno != EAGAIN && errno != EINTR) {
                    drop = true;
                }
            }
            if (c.closing && c.out.empty() && c.pending == 0)
                drop = true;
            if (drop) {
                ::close(c.fd);
                clients.erase(ids[i]);
            }
        }
        if (arrived && m_wake)
            m_wake();
    }
    // Deliver what was answered before the stop (a "quit" answer among it), then hang up.
    {
        std::lock_guard lock(m_mutex);
        for (auto& [id, out] : m_replies) {
            if (auto it = clients.find(id); it != clients.end())
                it->second.out += out;
        }
        m_replies.clear();
    }
    for (auto& [id, c] : clients) {
        for (int tries = 0; !c.out.empty() && tries < 50; ++tries) {
            ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c.out.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            pollfd p { c.fd, POLLOUT, 0 };
            ::poll(&p, 1, 20);
        }
        ::close(c.fd);
    }
}

}
