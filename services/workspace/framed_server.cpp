/*
 * Runs a service on a Unix stream socket that answers one request per connection. start binds the
 * socket through listen_at and launches one thread. That thread polls, accepts, reads a single
 * frame with read_frame, and sends back the handler's result, or the prepared too-large reply,
 * through write_frame. It then closes the connection. The thread checks m_stopping between polls,
 * so the destructor sets the flag and joins the thread; only then does it close the listening
 * socket and remove its path.
 */
#include "framed_server.hpp"

#include <spdlog/spdlog.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace workspace {

namespace fs = std::filesystem;

namespace {

// A peer that stops half-way does not hold the service longer than this.
constexpr int peer_timeout_s = 5;

// Loops until exactly size bytes have arrived, retrying on EINTR. End of stream, a receive timeout
// or any other error before that returns false.
bool read_exact(int fd, std::uint8_t* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

Result<int> listen_at(fs::path const& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // Bound under a private name and made 0600 before it takes its real name, so no one else can
    // ever connect to it.
    fs::path const staging = path.string() + ".new";
    // The staging path and its terminating zero must both fit in sun_path, hence the >=
    // comparison.
    if (staging.native().size() >= sizeof addr.sun_path)
        return error("the socket path is too long: " + path.string());
    std::memcpy(addr.sun_path, staging.c_str(), staging.native().size() + 1);
    ::unlink(staging.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return error(system_error("socket", errno));
    // The steps run in order and stop at the first failure. rename replaces any socket already at
    // path, and listen allows a backlog of 16 pending connections.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(staging.c_str(), 0600) != 0
        || ::rename(staging.c_str(), path.c_str()) != 0 || ::listen(fd, 16) != 0) {
        int const err = errno;
        ::close(fd);
        ::unlink(staging.c_str());
        return error(system_error("socket " + path.string(), err));
    }
    return fd;
}

}

ReadFrame read_frame(int fd)
{
    std::uint8_t header[4];
    if (!read_exact(fd, header, sizeof header))
        return {};
    std::uint32_t const length = wire::frame_length(std::span<std::uint8_t const, 4>(header, 4));
    // The length is compared with the bound before any allocation. A length of zero yields an
    // empty Body, because read_exact of zero bytes returns true.
    if (length > wire::max_body)
        return { FrameRead::TooLarge, {} };
    ReadFrame frame { FrameRead::Body, wire::Bytes(length) };
    if (!read_exact(fd, frame.body.data(), length))
        return {};
    return frame;
}

bool write_frame(int fd, std::span<std::uint8_t const> body)
{
    wire::Bytes const framed = wire::frame(body);
    std::size_t done = 0;
    while (done < framed.size()) {
        // MSG_NOSIGNAL makes send to a peer that has gone fail with an error instead of raising
        // SIGPIPE.
        ssize_t n = ::send(fd, framed.data() + done, framed.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

Result<std::unique_ptr<FramedServer>> FramedServer::start(fs::path const& path, FrameHandler handler, wire::Bytes too_large)
{
    auto fd = listen_at(path);
    if (!fd)
        return std::unexpected(fd.error());
    // The constructor is private, so the server is built here. The thread keeps a raw pointer,
    // which stays valid because the destructor joins the thread before any member is destroyed.
    std::unique_ptr<FramedServer> server(new FramedServer(path, *fd, std::move(handler), std::move(too_large)));
    server->m_thread = std::thread([s = server.get()] { s->serve(); });
    return server;
}

FramedServer::FramedServer(fs::path path, int fd, FrameHandler handler, wire::Bytes too_large)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_handler(std::move(handler))
    , m_too_large(std::move(too_large))
{
}

FramedServer::~FramedServer()
{
    // The serving thread notices this within one 100 ms poll interval, plus whatever time the
    // connection it is answering still takes.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

void FramedServer::serve()
{
    while (!m_stopping) {
        pollfd p { m_fd, POLLIN, 0 };
        // A timeout, an error or an interruption all loop back, so m_stopping is checked again.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The timeouts apply to each accepted connection. A stalled peer therefore holds the
        // single serving thread for at most peer_timeout_s on each read or send call.
        timeval timeout { peer_timeout_s, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        answer(client);
        ::close(client);
    }
}

void FramedServer::answer(int client)
{
    auto frame = read_frame(client);
    // Broken covers both a peer that closed early and one that hit the receive timeout; nothing is
    // sent back.
    if (frame.state == FrameRead::Broken) {
        spdlog::debug("{}: a peer left before its request was complete", m_path.filename().string());
        return;
    }
    if (frame.state == FrameRead::TooLarge) {
        spdlog::warn("{}: refused a request over {} bytes", m_path.filename().string(), wire::max_body);
        (void)write_frame(client, m_too_large);
        return;
    }
    (void)write_frame(client, m_handler(frame.body));
}

}
